/*
 * Runs each question as a modal Qt dialog and turns the user's answer into a plain return value.
 * Calls block in a nested event loop until the dialog closes. The open, save and new-file dialogs
 * share one path: configure, run, then pass the first selected name through a helper that maps an
 * empty name to no value. Nothing is kept between calls.
 */
#include <QColorDialog>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

#include "richbar/dialogs/dialogs.h"

namespace kestrel::richbar::dialogs {
namespace {

// Lets callers test one thing for cancellation: FolderName gets an empty string when the user
// cancels, which becomes nullopt here.
std::optional<QString> Chosen(const QString& name) {
  if (name.isEmpty()) return std::nullopt;
  return name;
}

}  // namespace

QMessageBox::StandardButton TWidgetDialogs::Message(QWidget* parent, QMessageBox::Icon icon,
                                                    const QString& caption, const QString& text,
                                                    QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, text, buttons, parent);
  // exec() returns the clicked standard button as an int, so the cast holds because only standard
  // buttons are added.
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> TWidgetDialogs::OpenFileName(QWidget* parent, const QString& caption,
                                                    const QString& directory, const QString& filter,
                                                    const QString& default_suffix) {
  QFileDialog dialog(parent, caption, directory, filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Accepts a single file that exists, so front() below is the whole answer.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(default_suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return Chosen(dialog.selectedFiles().front());
}

std::optional<QString> TWidgetDialogs::SaveFileName(QWidget* parent, const QString& caption,
                                                    const QString& proposed, const QString& filter,
                                                    const QString& default_suffix) {
  QFileDialog dialog(parent, caption, proposed, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Added only to a name typed without a suffix: with "rtf", "letter" comes back as "letter.rtf".
  dialog.setDefaultSuffix(default_suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return Chosen(dialog.selectedFiles().front());
}

std::optional<QString> TWidgetDialogs::NewFileName(QWidget* parent, const QString& caption,
                                                   const QString& proposed, const QString& filter,
                                                   const QString& default_suffix) {
  QFileDialog dialog(parent, caption, proposed, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(default_suffix);
  // Its question "Do you want to replace it?" would promise what the caller never does.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return Chosen(dialog.selectedFiles().front());
}

std::optional<QString> TWidgetDialogs::FolderName(QWidget* parent, const QString& caption) {
  return Chosen(QFileDialog::getExistingDirectory(parent, caption));
}

std::optional<QColor> TWidgetDialogs::Colour(QWidget* parent, const QColor& initial) {
  const QColor colour = QColorDialog::getColor(initial, parent);
  // Cancelling yields an invalid QColor, which must not reach the caller as a choice.
  if (!colour.isValid()) return std::nullopt;
  return colour;
}

bool TWidgetDialogs::Print(QWidget* parent, QPrinter& printer) {
  // Accepting stores the user's settings in the caller's printer; printing is left to the caller.
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

int TWidgetDialogs::ShowModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace kestrel::richbar::dialogs
