// Seams of the about box for tests: a launcher that records what it was asked
// to open and succeeds or fails as told, and dialogs that record messages.
#pragma once

#include <QDialog>
#include <QList>
#include <QUrl>

#include "about/launcher.h"
#include "richbar/dialogs.h"

namespace kestrel::about {

class TRecordingLauncher : public TLauncher {
 public:
  explicit TRecordingLauncher(bool succeeds = true) : succeeds_(succeeds) {}
  bool Open(const QUrl& address) override {
    opened.append(address);
    return succeeds_;
  }
  QList<QUrl> opened;

 private:
  bool succeeds_;
};

struct TShownMessage {
  QMessageBox::Icon icon;
  QString caption;
  QString text;
};

class TRecordingDialogs : public richbar::TDialogs {
 public:
  QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon icon, const QString& caption,
                                      const QString& text, QMessageBox::StandardButtons) override {
    messages.append({icon, caption, text});
    return QMessageBox::Ok;
  }
  std::optional<QString> OpenFileName(QWidget*, const QString&, const QString&, const QString&,
                                      const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> SaveFileName(QWidget*, const QString&, const QString&, const QString&,
                                      const QString&) override {
    return std::nullopt;
  }
  std::optional<QColor> Colour(QWidget*, const QColor&) override { return std::nullopt; }
  bool Print(QWidget*, QPrinter&) override { return false; }
  int ShowModal(QDialog&) override { return QDialog::Rejected; }

  QList<TShownMessage> messages;
};

}  // namespace kestrel::about
