// TChildProcess: runs a function in a forked child process, for tests of
// what two processes see of each other's files and locks.
//
// Parent and child pass one-byte steps through two pipes, so each side can
// wait until the other has reached a point ("opened", "locked", "go on").
// The child starts with none of the parent's open files: an inherited
// descriptor would share the parent's open file description and with it its
// locks, and would keep them alive after the parent closes its handle.
// The function's result is the child's exit code; an exception ends the
// child with kChildThrew. Waits time out, so a broken test fails instead of
// hanging.
#pragma once

#include <sys/types.h>

#include <functional>

namespace kestrel::testing {

class TStepChannel {
 public:
  TStepChannel(int read_fd, int write_fd) : read_fd_(read_fd), write_fd_(write_fd) {}

  bool Send(char step);
  // True when the next step from the other side arrives within the timeout
  // and equals `step`.
  bool Expect(char step, int timeout_ms = 5000);

 private:
  int read_fd_;
  int write_fd_;
};

class TChildProcess {
 public:
  static constexpr int kChildThrew = 125;

  explicit TChildProcess(const std::function<int(TStepChannel&)>& body);
  ~TChildProcess();  // kills a child that still runs and reaps it
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // The parent's end of the step pipes.
  TStepChannel& Channel() { return channel_; }
  // The child's exit code; -1 when it was killed or did not end within the timeout.
  int Wait(int timeout_ms = 10000);

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  TStepChannel channel_{-1, -1};
};

}  // namespace kestrel::testing
