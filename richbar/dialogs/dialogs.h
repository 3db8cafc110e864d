// TDialogs: every blocking dialog the editor's windows open goes through this
// seam, so that tests drive every command headless and answer its questions.
// TWidgetDialogs shows the real Qt dialogs.
#pragma once

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QString>
#include <optional>

class QDialog;
class QPrinter;
class QWidget;

namespace kestrel::richbar::dialogs {

class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // A message box; returns the button chosen.
  virtual QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                              const QString& text, QMessageBox::StandardButtons buttons) = 0;
  // File dialogs; `filter` in Qt's form ("Rich Text Files (*.rtf);;All Files (*)").
  // Empty when cancelled.
  virtual std::optional<QString> OpenFileName(QWidget* parent, const QString& caption,
                                              const QString& directory, const QString& filter,
                                              const QString& default_suffix) = 0;
  virtual std::optional<QString> SaveFileName(QWidget* parent, const QString& caption,
                                              const QString& proposed, const QString& filter,
                                              const QString& default_suffix) = 0;
  // The name of a file to create, where the caller opens a file that exists
  // already instead of replacing it: the dialog never asks about replacing.
  virtual std::optional<QString> NewFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                             const QString& filter, const QString& default_suffix) {
    return SaveFileName(parent, caption, proposed, filter, default_suffix);
  }
  // A folder to read from; by default the open dialog's answer, so that a
  // scripted answer serves both.
  virtual std::optional<QString> FolderName(QWidget* parent, const QString& caption) {
    return OpenFileName(parent, caption, QString(), QString(), QString());
  }
  virtual std::optional<QColor> Colour(QWidget* parent, const QColor& initial) = 0;
  // The print dialog on `printer`; false when cancelled.
  virtual bool Print(QWidget* parent, QPrinter& printer) = 0;
  // Shows a window of the editor's own modally (the about box); returns its result.
  virtual int ShowModal(QDialog& dialog) = 0;
};

class TWidgetDialogs : public TDialogs {
 public:
  QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                      const QString& text, QMessageBox::StandardButtons buttons) override;
  std::optional<QString> OpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                      const QString& filter, const QString& default_suffix) override;
  std::optional<QString> SaveFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                      const QString& filter, const QString& default_suffix) override;
  std::optional<QString> NewFileName(QWidget* parent, const QString& caption, const QString& proposed,
                                     const QString& filter, const QString& default_suffix) override;
  std::optional<QString> FolderName(QWidget* parent, const QString& caption) override;
  std::optional<QColor> Colour(QWidget* parent, const QColor& initial) override;
  bool Print(QWidget* parent, QPrinter& printer) override;
  int ShowModal(QDialog& dialog) override;
};

}  // namespace kestrel::richbar::dialogs
