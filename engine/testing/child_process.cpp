#include "engine/testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kestrel::testing {
namespace {

// In the child: the step pipes become descriptors 3 and 4 and every other
// descriptor above 2 is closed.
constexpr int kChildRead = 3;
constexpr int kChildWrite = 4;

void KeepOnlyPipes(int read_fd, int write_fd) {
  // The pipe ends may already be 3 or 4. If write_fd were 3, moving read_fd there directly would
  // close it, so both are first copied to 100 or above.
  const int read_copy = fcntl(read_fd, F_DUPFD, 100);
  const int write_copy = fcntl(write_fd, F_DUPFD, 100);
  if (read_copy < 0 || write_copy < 0 || dup2(read_copy, kChildRead) < 0 ||
      dup2(write_copy, kChildWrite) < 0) {
    _exit(TChildProcess::kChildThrew);
  }
  close_range(kChildWrite + 1, ~0U, 0);
}

}  // namespace

bool TStepChannel::Send(char step) {
  while (true) {
    const ssize_t n = write(write_fd_, &step, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

bool TStepChannel::Expect(char step, int timeout_ms) {
  pollfd wait_for = {read_fd_, POLLIN, 0};
  int ready;
  do {
    ready = poll(&wait_for, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  // A timeout gives 0. If the other side has closed its end, poll reports ready and the read below
  // returns 0 bytes, so Expect fails at once.
  if (ready <= 0) return false;
  char got = 0;
  return read(read_fd_, &got, 1) == 1 && got == step;
}

TChildProcess::TChildProcess(const std::function<int(TStepChannel&)>& body) {
  int down[2];  // parent -> child
  int up[2];    // child -> parent
  if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0) {
    std::perror("pipe2");
    std::abort();
  }
  std::fflush(nullptr);  // no buffered output is written twice
  pid_ = fork();
  if (pid_ < 0) {
    std::perror("fork");
    std::abort();
  }
  if (pid_ == 0) {
    KeepOnlyPipes(down[0], up[1]);
    TStepChannel channel(kChildRead, kChildWrite);
    int code = kChildThrew;
    try {
      code = body(channel);
    } catch (...) {
      code = kChildThrew;
    }
    std::fflush(nullptr);
    _exit(code);
  }
  close(down[0]);
  close(up[1]);
  to_child_ = down[1];
  from_child_ = up[0];
  channel_ = TStepChannel(from_child_, to_child_);
}

TChildProcess::~TChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(to_child_);
  close(from_child_);
}

int TChildProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  for (int waited = 0;; waited += 5) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Once reaped, the number may be given to another process, so the destructor must not signal
      // it.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (done < 0 || waited >= timeout_ms) return -1;
    usleep(5000);
  }
}

}  // namespace kestrel::testing
