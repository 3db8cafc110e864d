// Kestrel's table engine against SQLite on the topic workload: the same
// records, in the same order, with the same random keys, on both sides in
// the same run. Phases:
//   (a) insert one by one: each Post in shared mode / each INSERT its own
//       transaction, into a fresh table
//   (b) bulk insert: exclusive mode / one transaction, into a fresh table;
//       (c) to (h) then run on that table, opened shared again
//   (c) random point lookups by ID reading all ten fields (Locate on the
//       table object whose current index is Parent;Sequence)
//   (d) a walk of the whole table in Parent;Sequence order reading ID,
//       Parent, Topic and Status
//   (e) counting Status = 17 with a filter, before and after an index on
//       Status is added (the engine adds it by restructuring the table);
//       these rows are the time of one whole count
//   (f) N/10 updates of Status and Modified, (g) N/10 replacements of
//       Content, (h) N/10 deletes, each found by ID
// and the files' total size at the end. Each read returns a checksum and
// both sides must agree, or the run stops with exit code 1; at the end every
// field of every record is compared.
//
// --n N            records (default 100,000)
// --insert-n N     records of (a) (default the smaller of N and 100,000)
// --scaling        instead: (c), (d) and (a) at 10,000, 100,000 and
//                  1,000,000 records; (a) there is the cost of one more
//                  record in a table of that size (--grow inserts, default
//                  10,000, after a bulk load)
// --max N          largest size of --scaling
// --exclusive      both sides without sharing, in every phase: the engine's
//                  table opened exclusively (not shared as the editor opens
//                  it: its cost without the locks and change checks that
//                  sharing needs), SQLite with locking_mode=EXCLUSIVE. The
//                  engine's exclusive posts stay in its caches and are
//                  written at close; SQLite's reach the files at each commit.
// --dir DIR        where the tables go (default a new folder under /tmp,
//                  removed at the end)
// --json FILE      the rows as JSON
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_report.h"
#include "bench/kestrel_topic_store.h"
#include "bench/sqlite_topic_store.h"
#include "bench/topic_workload.h"

namespace {

using kestrel::bench::TBenchReport;
using kestrel::bench::TKestrelTopicStore;
using kestrel::bench::TSqliteTopicStore;
using kestrel::bench::TTopicRecord;
using kestrel::bench::TTopicStore;
using kestrel::bench::TTopicWorkload;

constexpr uint64_t kSeed = 20261222;
constexpr int64_t kDefaultN = 100000;
constexpr int64_t kDefaultInsertN = 100000;
constexpr int64_t kDefaultGrow = 10000;
constexpr int64_t kScalingLookups = 100000;
constexpr int64_t kMaxRecords = 10000000;

struct TOptions {
  int64_t n = kDefaultN;
  int64_t insert_n = 0;  // 0: the default
  bool scaling = false;
  bool exclusive = false;
  int64_t max = 1000000;
  int64_t grow = kDefaultGrow;
  std::string dir;
  std::string json;
};

int64_t ParseCount(const char* option, const char* text) {
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || value < 1 || value > kMaxRecords) {
    throw std::invalid_argument(std::string(option) + " takes a whole number from 1 to " +
                                std::to_string(kMaxRecords) + ", not '" + text + "'");
  }
  return value;
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--scaling" || option == "--exclusive") {
      (option == "--scaling" ? options.scaling : options.exclusive) = true;
      continue;
    }
    if (i + 1 >= argc) throw std::invalid_argument("unknown option or missing value: " + option);
    const char* value = argv[++i];
    if (option == "--n") {
      options.n = ParseCount("--n", value);
    } else if (option == "--insert-n") {
      options.insert_n = ParseCount("--insert-n", value);
    } else if (option == "--max") {
      options.max = ParseCount("--max", value);
    } else if (option == "--grow") {
      options.grow = ParseCount("--grow", value);
    } else if (option == "--dir") {
      options.dir = value;
    } else if (option == "--json") {
      options.json = value;
    } else {
      throw std::invalid_argument("unknown option: " + option);
    }
  }
  return options;
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The two stores of one table, always driven with the same calls.
struct TPair {
  TTopicStore& kestrel;
  TTopicStore& sqlite;
};

// Runs `run` on both sides (the best of `rounds` for phases that change
// nothing), checks that both gave the same answer, and reports the time per
// operation.
void Measure(TBenchReport& report, const std::string& phase, int64_t ops, TPair pair,
             const std::function<uint64_t(TTopicStore&)>& run, int rounds = 1) {
  uint64_t answers[2] = {0, 0};
  double best[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  TTopicStore* sides[2] = {&pair.kestrel, &pair.sqlite};
  for (int side = 0; side < 2; ++side) {
    for (int r = 0; r < rounds; ++r) {
      best[side] = std::min(best[side], Seconds([&] { answers[side] = run(*sides[side]); }));
    }
  }
  if (answers[0] != answers[1]) {
    throw std::runtime_error(phase + ": the two sides answered differently (Kestrel " +
                             std::to_string(answers[0]) + ", SQLite " + std::to_string(answers[1]) + ")");
  }
  const double scale = 1e9 / static_cast<double>(std::max<int64_t>(ops, 1));
  report.Add({phase, ops, best[0] * scale, best[1] * scale});
}

void Require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

std::vector<TTopicRecord> Records(const TTopicWorkload& workload, int32_t first, int32_t last) {
  std::vector<TTopicRecord> records;
  records.reserve(static_cast<size_t>(last - first + 1));
  for (int32_t id = first; id <= last; ++id) records.push_back(workload.Record(id));
  return records;
}

uint64_t InsertAll(TTopicStore& store, const std::vector<TTopicRecord>& records, bool bulk) {
  if (bulk) store.BeginBulk();
  for (const TTopicRecord& record : records) store.Insert(record);
  if (bulk) store.EndBulk();
  return records.size();
}

uint64_t LookupAll(TTopicStore& store, const std::vector<int32_t>& ids) {
  uint64_t sum = 0;
  for (const int32_t id : ids) sum += store.Lookup(id);
  return sum;
}

class TStores {
 public:
  TStores(const std::string& dir, const std::string& name, bool exclusive)
      : kestrel_(dir, name), sqlite_(dir + name + ".sqlite") {
    kestrel_.SetExclusive(exclusive);
    sqlite_.SetExclusive(exclusive);
  }
  ~TStores() {
    kestrel_.Close();
    sqlite_.Close();
    kestrel_.RemoveFiles();
    sqlite_.RemoveFiles();
  }
  TPair Pair() { return {kestrel_, sqlite_}; }
  void Create() {
    kestrel_.Create();
    sqlite_.Create();
  }

 private:
  TKestrelTopicStore kestrel_;
  TSqliteTopicStore sqlite_;
};

void RunPhases(TBenchReport& report, const TOptions& options, const std::string& dir) {
  const auto n = static_cast<int32_t>(options.n);
  const TTopicWorkload workload(kSeed);
  std::printf("# %d records; Content: 2,000 bytes of rich text packed to about %zu bytes\n", n,
              workload.ContentBytes());

  {
    const auto insert_n =
        static_cast<int32_t>(options.insert_n ? options.insert_n : std::min(options.n, kDefaultInsertN));
    if (insert_n < n) std::printf("# (a) inserts %d records (--insert-n sets it)\n", insert_n);
    const std::vector<TTopicRecord> records = Records(workload, 1, insert_n);
    TStores one_by_one(dir, "OneByOne", options.exclusive);
    one_by_one.Create();
    Measure(report, "(a) insert, one by one", insert_n, one_by_one.Pair(),
            [&](TTopicStore& s) { return InsertAll(s, records, false); });
    Measure(report, "    check: tree walk", insert_n, one_by_one.Pair(),
            [](TTopicStore& s) { return s.WalkTree(); });
  }

  TStores stores(dir, "Topics", options.exclusive);
  stores.Create();
  TPair pair = stores.Pair();
  {
    const std::vector<TTopicRecord> records = Records(workload, 1, n);
    Measure(report, "(b) insert, bulk", n, pair, [&](TTopicStore& s) { return InsertAll(s, records, true); });
  }
  const std::vector<int32_t> lookups = workload.RandomIds(n, n, 1);
  Measure(report, "(c) lookup by ID, all fields", n, pair,
          [&](TTopicStore& s) { return LookupAll(s, lookups); });
  Measure(
      report, "(d) walk Parent;Sequence", n, pair, [](TTopicStore& s) { return s.WalkTree(); }, 3);

  const uint32_t expected = workload.CountedStatusRecords(n);
  auto count = [&](TTopicStore& s) {
    const uint32_t c = s.CountStatus(TTopicWorkload::kCountedStatus);
    Require(c == expected,
            "count of Status 17: " + std::to_string(c) + ", expected " + std::to_string(expected));
    return c;
  };
  Measure(report, "(e) count 17, no index", 1, pair, count, 3);
  Measure(report, "    add index on Status", 1, pair, [](TTopicStore& s) {
    s.AddStatusIndex();
    return 0;
  });
  Measure(report, "(e) count 17, Status index", 1, pair, count, 3);

  const int32_t tenth = std::max(1, n / 10);
  const std::vector<int32_t> updated = workload.RandomIds(n, tenth, 2);
  Measure(report, "(f) update Status, Modified", tenth, pair, [&](TTopicStore& s) {
    for (size_t i = 0; i < updated.size(); ++i)
      s.SetStatus(updated[i], i % 3 == 0 ? 17 : 1, 47000 + static_cast<int32_t>(i % 500));
    return s.CountStatus(TTopicWorkload::kCountedStatus);
  });
  const std::vector<int32_t> replaced = workload.RandomIds(n, tenth, 3);
  Measure(report, "(g) replace Content", tenth, pair, [&](TTopicStore& s) {
    for (const int32_t id : replaced) s.ReplaceContent(id, workload.ReplacementContent(id));
    return 0;
  });
  const std::vector<int32_t> deleted = workload.DistinctIds(n, tenth, 4);
  Measure(report, "(h) delete", tenth, pair, [&](TTopicStore& s) {
    for (const int32_t id : deleted) s.Delete(id);
    return 0;
  });

  Measure(report, "    check: every field", n - tenth, pair, [](TTopicStore& s) { return s.FullChecksum(); });
  Measure(report, "    check: tree walk", n - tenth, pair, [](TTopicStore& s) { return s.WalkTree(); });
  pair.kestrel.Close();
  pair.sqlite.Close();
  std::printf("# files: Kestrel %s; SQLite %s\n", pair.kestrel.FileSummary().c_str(),
              pair.sqlite.FileSummary().c_str());
  report.AddSize("files at the end", pair.kestrel.FileBytes(), pair.sqlite.FileBytes());
}

void RunScaling(TBenchReport& report, const TOptions& options, const std::string& dir) {
  const TTopicWorkload workload(kSeed);
  std::printf("# (a) at size S: %lld more records one by one into a table bulk-loaded with S\n",
              static_cast<long long>(options.grow));
  for (const int64_t size : {int64_t{10000}, int64_t{100000}, int64_t{1000000}}) {
    if (size > options.max) break;
    const auto n = static_cast<int32_t>(size);
    const std::string at = " @" + std::to_string(size);
    TStores stores(dir, "Scaling", options.exclusive);
    stores.Create();
    TPair pair = stores.Pair();
    {
      const std::vector<TTopicRecord> records = Records(workload, 1, n);
      Measure(report, "(b) insert, bulk" + at, n, pair,
              [&](TTopicStore& s) { return InsertAll(s, records, true); });
    }
    const std::vector<int32_t> lookups = workload.RandomIds(n, std::min(size, kScalingLookups), 1);
    Measure(report, "(c) lookup" + at, static_cast<int64_t>(lookups.size()), pair,
            [&](TTopicStore& s) { return LookupAll(s, lookups); });
    Measure(report, "(d) walk" + at, n, pair, [](TTopicStore& s) { return s.WalkTree(); });
    const std::vector<TTopicRecord> more = Records(workload, n + 1, n + static_cast<int32_t>(options.grow));
    Measure(report, "(a) insert 1 by 1" + at, options.grow, pair,
            [&](TTopicStore& s) { return InsertAll(s, more, false); });
    Measure(report, "    check: walk" + at, n + options.grow, pair,
            [](TTopicStore& s) { return s.WalkTree(); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "engine_vs_sqlite_bench: %s\n", error.what());
    return 2;
  }
  std::string dir = options.dir;
  const bool own_dir = dir.empty();
  if (own_dir) {
    char pattern[] = "/tmp/kestrel-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::perror("engine_vs_sqlite_bench: mkdtemp");
      return 2;
    }
    dir = pattern;
  }
  if (dir.back() != '/') dir += '/';

  std::string subject = options.scaling ? "Topic table as it grows" : "Topic table";
  if (options.exclusive) {
    subject += ", both exclusive (Kestrel's exclusive posts are written at close, SQLite's at each commit)";
  }
  TBenchReport report(subject, options.exclusive ? "SQLite locking_mode=EXCLUSIVE" : "SQLite", argc, argv,
                      kDefaultN);
  int code = 0;
  try {
    if (options.scaling) {
      RunScaling(report, options, dir);
    } else {
      RunPhases(report, options, dir);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "engine_vs_sqlite_bench: %s\n", error.what());
    code = 1;
  }
  if (own_dir) std::filesystem::remove_all(dir);
  const int written = report.Finish();
  return code != 0 ? code : written;
}
