/*
 * Times operations and collects the results of a benchmark run. The constructor reads the options
 * and prints the table header, each added row is printed at once and also stored, and the final
 * call writes the stored rows as JSON if a path was given. Rows therefore have to be added before
 * that call, time rows coming before size rows in the JSON whatever order they were added in.
 */
#include "bench/bench_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

namespace kestrel::bench {

double TimePerOp(int64_t n, const std::function<void()>& op, int rounds) {
  // Starts at the largest double so that the first round replaces it; with no rounds, that value
  // is returned.
  double best = std::numeric_limits<double>::max();
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; ++i) op();
    const auto stop = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(stop - start).count();
    // The divisor is at least 1, so an n of 0 does not divide by zero.
    best = std::min(best, ns / static_cast<double>(std::max<int64_t>(n, 1)));
  }
  return best;
}

TBenchReport::TBenchReport(std::string subject, std::string peer, int argc, char** argv, int64_t default_n)
    : subject_(std::move(subject)), peer_(std::move(peer)), n_(default_n) {
  // The bound guarantees that a value follows the option, so an option standing last is ignored,
  // as are unknown arguments. If an option is repeated, the last one wins.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0)
      json_path_ = argv[++i];
    else if (std::strcmp(argv[i], "--n") == 0)
      n_ = std::max<int64_t>(1, std::atoll(argv[++i]));
  }
  std::printf("%s, against %s (ratio = Kestrel / %s)\n", subject_.c_str(), peer_.c_str(), peer_.c_str());
  std::printf("%-28s %10s %14s %14s %8s\n", "phase", "N", "Kestrel us/op", "peer us/op", "ratio");
}

void TBenchReport::Add(TPhaseResult result) {
  std::printf("%-28s %10lld %14.1f %14.1f %8.3f\n", result.phase.c_str(), static_cast<long long>(result.n),
              result.kestrel_ns_per_op / 1000.0, result.peer_ns_per_op / 1000.0, result.Ratio());
  // Flushing shows each row as soon as its phase is done, even when the output is piped.
  std::fflush(stdout);
  // The move has to follow the printing, which still reads the phase name.
  rows_.push_back(std::move(result));
}

void TBenchReport::AddSize(std::string what, uint64_t kestrel_bytes, uint64_t peer_bytes) {
  // A peer size of 0 gives ratio 0 instead of a division by zero.
  const double ratio =
      peer_bytes > 0 ? static_cast<double>(kestrel_bytes) / static_cast<double>(peer_bytes) : 0;
  std::printf("%-28s %10s %14llu %14llu %8.3f  (bytes)\n", what.c_str(), "",
              static_cast<unsigned long long>(kestrel_bytes), static_cast<unsigned long long>(peer_bytes),
              ratio);
  std::fflush(stdout);
  sizes_.push_back({std::move(what), kestrel_bytes, peer_bytes});
}

int TBenchReport::Finish() const {
  if (json_path_.empty()) return 0;
  std::ofstream out(json_path_);
  out << "[\n";
  for (size_t i = 0; i < rows_.size(); ++i) {
    const TPhaseResult& r = rows_[i];
    // The comma test counts the size rows too: with two time rows and one size row, both time rows
    // end in a comma and the size row does not.
    out << "  {\"subject\": \"" << subject_ << "\", \"phase\": \"" << r.phase << "\", \"N\": " << r.n
        << ", \"kestrel_ns_per_op\": " << r.kestrel_ns_per_op << ", \"peer_ns_per_op\": " << r.peer_ns_per_op
        << ", \"ratio\": " << r.Ratio() << "}" << (i + 1 < rows_.size() + sizes_.size() ? ",\n" : "\n");
  }
  for (size_t i = 0; i < sizes_.size(); ++i) {
    const TSizeRow& r = sizes_[i];
    const double ratio =
        r.peer_bytes > 0 ? static_cast<double>(r.kestrel_bytes) / static_cast<double>(r.peer_bytes) : 0;
    out << "  {\"subject\": \"" << subject_ << "\", \"phase\": \"" << r.what
        << "\", \"kestrel_bytes\": " << r.kestrel_bytes << ", \"peer_bytes\": " << r.peer_bytes
        << ", \"ratio\": " << ratio << "}" << (i + 1 < sizes_.size() ? ",\n" : "\n");
  }
  out << "]\n";
  // A failed open or an earlier failed write leaves the stream in a failed state, so one test here
  // covers both.
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", json_path_.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kestrel::bench
