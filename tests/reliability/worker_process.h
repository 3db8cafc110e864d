// TWorkerProcess: this program started again as a separate process (fork and
// exec of /proc/self/exe) with other arguments, its standard output in a pipe
// the parent reads.
//
// The new process shares no open file, lock or memory with its parent, so it
// meets the knowledge base exactly as another user's program would.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrel::reliability {

class TWorkerProcess {
 public:
  explicit TWorkerProcess(const std::vector<std::string>& arguments);
  ~TWorkerProcess();  // kills and reaps a process that still runs
  TWorkerProcess(const TWorkerProcess&) = delete;
  TWorkerProcess& operator=(const TWorkerProcess&) = delete;

  void Kill();
  // The exit code; -1 when killed by a signal, -2 when it did not end in time
  // (it is then killed).
  int Wait(int timeout_ms);
  // Everything the process wrote to its standard output so far. Wait reads
  // the pipe while it waits, so a talkative process never blocks on it.
  std::string Output();
  // Whether the output holds `text` within the timeout.
  bool WaitForOutput(const std::string& text, int timeout_ms);

 private:
  void Drain();

  pid_t pid_ = -1;
  int output_ = -1;
  bool killed_ = false;
  std::string output_text_;
};

}  // namespace kestrel::reliability
