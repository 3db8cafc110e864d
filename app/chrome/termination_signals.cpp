/*
 * Carries a signal from the handler to the event loop as a single byte. The handler cannot be
 * given an object, so the write end lies in a file-level variable, whose value -1 also means that
 * no object exists.
 */
#include "app/chrome/termination_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace kestrel::app::chrome {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// Written only by the handler, set while an object exists.
volatile sig_atomic_t write_end = -1;
struct sigaction previous[std::size(kSignals)];

void OnSignal(int signal_number) {
  // The handler can interrupt code that is about to look at errno, and write may change it.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  // A full socket already holds a wake-up; losing this one changes nothing.
  [[maybe_unused]] const ssize_t written = write(write_end, &byte, 1);
  errno = saved;
}

}  // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
  if (write_end != -1) throw std::logic_error("TTerminationSignals: one at a time");
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets_) != 0) {
    throw std::runtime_error("TTerminationSignals: no socket pair");
  }
  // Set before the handlers are installed, so that the first signal already finds a socket.
  write_end = sockets_[0];
  notifier_ = std::make_unique<QSocketNotifier>(sockets_[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TTerminationSignals::ReadPending);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous[i]);
}

TTerminationSignals::~TTerminationSignals() {
  // The earlier handlers return first; after that OnSignal is no longer called for a socket about
  // to close.
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous[i], nullptr);
  notifier_.reset();
  write_end = -1;
  close(sockets_[0]);
  close(sockets_[1]);
}

void TTerminationSignals::ReadPending() {
  // The socket does not block: read fails once it is empty, which ends the loop after several
  // waiting signals too.
  unsigned char byte = 0;
  while (read(sockets_[1], &byte, 1) == 1) emit Received(byte);
}

}  // namespace kestrel::app::chrome
