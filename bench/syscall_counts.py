#!/usr/bin/env python3
"""System calls per operation of engine_vs_sqlite_bench, both sides.

Runs the benchmark under strace (file descriptors shown with their paths),
splits the trace at the rows the benchmark prints and counts, per phase and
side, the reads, writes and lock calls on the tables' files, divided by the
phase's operation count. Kestrel's files are .DAT, .IDX, .BLB and .JNL;
SQLite's the .sqlite file, its -wal and its -shm (whose shared mapping strace
does not see). Calls of the best-of rounds are all counted, so a phase run
three times shows three times its calls per operation.

usage: syscall_counts.py [--keep TRACE] BENCH [benchmark options, e.g. --n 10000]
       syscall_counts.py --parse TRACE
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

READS = {"pread64", "read", "preadv", "process_vm_readv"}
WRITES = {"pwrite64", "write", "pwritev"}
LOCKS = {"fcntl"}
OTHERS = {"fstat", "newfstatat", "lseek", "ftruncate", "fdatasync", "fsync", "mmap", "munmap", "statfs",
          "fstatfs"}
CALL = re.compile(r"^(?:\d+\s+)?(\w+)\((\d+)<([^>]*)>")
ROW = re.compile(r'^(?:\d+\s+)?write\(1<[^>]*>, "(.*)"')


def side_of(path):
    lower = path.lower()
    if lower.endswith((".dat", ".idx", ".blb", ".jnl")):
        return "Kestrel"
    if ".sqlite" in lower:
        return "SQLite"
    return None


def kind_of(call):
    for name, calls in (("reads", READS), ("writes", WRITES), ("locks", LOCKS), ("others", OTHERS)):
        if call in calls:
            return name
    return None


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--parse":
        return report(args[1])
    keep = None
    if len(args) > 2 and args[0] == "--keep":
        keep, args = args[1], args[2:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as scratch:
        trace = keep or os.path.join(scratch, "trace")
        calls = ",".join(sorted(READS | WRITES | LOCKS | OTHERS))
        subprocess.run(["strace", "-f", "-y", "-qq", "-s", "1000", "-e", "trace=" + calls, "-o", trace] + args,
                       check=True, stdout=subprocess.DEVNULL)
        return report(trace)


def report(trace):
    counts = collections.Counter()
    print("%-30s %-8s %10s %10s %10s %10s" % ("phase", "side", "reads", "writes", "locks", "others"))
    with open(trace, errors="replace") as lines:
        for line in lines:
            row = ROW.match(line)
            if row:
                # One write may carry a title before the row: the row is its last line.
                pieces = [piece for piece in row.group(1).split("\\n") if piece]
                text = pieces[-1] if pieces else ""
                rest = text[28:].split()
                ops = int(rest[0]) if rest and rest[0].isdigit() else 0
                if ops > 0 and (text.startswith("(") or text.startswith("    ")):
                    phase = text[:28].strip()
                    for side in ("Kestrel", "SQLite"):
                        per = [counts[(side, k)] / max(ops, 1) for k in ("reads", "writes", "locks", "others")]
                        print("%-30s %-8s %10.2f %10.2f %10.2f %10.2f" % ((phase, side) + tuple(per)))
                counts.clear()
                continue
            call = CALL.match(line)
            if not call:
                continue
            side = side_of(call.group(3))
            kind = kind_of(call.group(1))
            if side and kind:
                counts[(side, kind)] += 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
