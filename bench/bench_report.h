// The report every benchmark prints: one row per phase with the time per
// operation of Kestrel and of its peer, measured in the same run, and their
// ratio (Kestrel / peer; below 1 means Kestrel is faster). `--json FILE`
// writes the same rows as a JSON array for comparing runs over time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestrel::bench {

struct TPhaseResult {
  std::string phase;
  int64_t n = 0;
  double kestrel_ns_per_op = 0;
  double peer_ns_per_op = 0;
  double Ratio() const { return peer_ns_per_op > 0 ? kestrel_ns_per_op / peer_ns_per_op : 0; }
};

// Runs `op` `n` times and returns nanoseconds per run. The best of `rounds`
// rounds is kept, which filters out the noise of a shared machine.
double TimePerOp(int64_t n, const std::function<void()>& op, int rounds = 5);

class TBenchReport {
 public:
  // Reads `--json FILE` and `--n N` from the command line; `default_n` is
  // used when no N is given.
  TBenchReport(std::string subject, std::string peer, int argc, char** argv, int64_t default_n);

  int64_t N() const { return n_; }
  void Add(TPhaseResult result);
  // A row of sizes in bytes instead of times (files on disk, for example).
  void AddSize(std::string what, uint64_t kestrel_bytes, uint64_t peer_bytes);
  // Prints the table, writes the JSON file when asked; returns the exit code.
  int Finish() const;

 private:
  std::string subject_;
  std::string peer_;
  std::string json_path_;
  int64_t n_;
  std::vector<TPhaseResult> rows_;
  struct TSizeRow {
    std::string what;
    uint64_t kestrel_bytes;
    uint64_t peer_bytes;
  };
  std::vector<TSizeRow> sizes_;
};

}  // namespace kestrel::bench
