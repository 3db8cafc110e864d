/*
 * Runs a child process whose standard output gathers in output_text_, which the waiting methods
 * and Output fill through Drain. The read end never blocks, so both waits are polling loops: Wait
 * pairs a non-blocking waitpid with a drain, WaitForOutput pairs a drain with a short poll. pid_
 * is positive only until Wait has reaped the child, which keeps the destructor from signalling a
 * process number the system may have given to another process.
 */
#include "tests/reliability/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kestrel::reliability {

TWorkerProcess::TWorkerProcess(const std::vector<std::string>& arguments) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    std::perror("pipe2");
    std::abort();
  }
  std::vector<char*> argv;
  std::string self = "/proc/self/exe";
  argv.push_back(self.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) {
    std::perror("fork");
    std::abort();
  }
  if (pid_ == 0) {
    // dup2 clears close-on-exec on the copy; every other descriptor closes at exec.
    if (dup2(pipe_fds[1], STDOUT_FILENO) < 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent kept its own copy of the write end open, read could never report end of file.
  close(pipe_fds[1]);
  output_ = pipe_fds[0];
  fcntl(output_, F_SETFL, O_NONBLOCK);
}

TWorkerProcess::~TWorkerProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_ >= 0) close(output_);
}

void TWorkerProcess::Kill() {
  if (pid_ > 0 && !killed_) kill(pid_, SIGKILL);
  killed_ = true;
}

int TWorkerProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  for (int waited = 0;; waited += 2) {
    int status = 0;
    // The exit is checked before the drain, so once the child is seen to be gone, the drain picks
    // up its last output too.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    Drain();
    if (done == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (done < 0) return -1;
    if (waited >= timeout_ms) {
      Kill();
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -2;
    }
    usleep(2000);
  }
}

bool TWorkerProcess::WaitForOutput(const std::string& text, int timeout_ms) {
  for (int waited = 0;; ++waited) {
    Drain();
    if (output_text_.find(text) != std::string::npos) return true;
    if (waited >= timeout_ms) return false;
    pollfd readable = {output_, POLLIN, 0};
    poll(&readable, 1, 1);
  }
}

void TWorkerProcess::Drain() {
  char buffer[4096];
  while (output_ >= 0) {
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Zero is end of file and a negative count is usually just an empty pipe; either ends this
    // pass, and a later call tries again.
    if (n <= 0) return;
    output_text_.append(buffer, static_cast<size_t>(n));
  }
}

std::string TWorkerProcess::Output() {
  Drain();
  return output_text_;
}

}  // namespace kestrel::reliability
