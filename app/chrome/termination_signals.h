// TTerminationSignals: SIGTERM and SIGHUP (logout, shutdown, a closed
// terminal) delivered as a Qt signal on the thread of the event loop.
//
// A signal handler may do almost nothing, so it only writes the signal's
// number into one end of a socket pair; a socket notifier on the other end
// reads it inside the event loop and emits Received. While an object exists
// the two signals no longer end the process; its destruction puts the
// earlier handlers back. At most one object exists at a time.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace kestrel::app::chrome {

class TTerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit TTerminationSignals(QObject* parent = nullptr);
  ~TTerminationSignals() override;
  TTerminationSignals(const TTerminationSignals&) = delete;
  TTerminationSignals& operator=(const TTerminationSignals&) = delete;

 signals:
  void Received(int signal_number);

 private:
  void ReadPending();

  int sockets_[2] = {-1, -1};  // [0] written by the handler, [1] read here
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kestrel::app::chrome
