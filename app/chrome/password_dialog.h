// TEnginePasswordDialog: the engine's password request. The user adds
// passwords to the session's password list (or removes them) until the table
// can open; OK adds the typed text too and answers yes, Cancel answers no.
//
// Enabling: "&Add" and "&Remove" while the field holds text; "&OK" while the
// field holds text or a password was added in this dialog.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace kestrel::engine {
class TFileSession;
class TPasswordList;
}  // namespace kestrel::engine

namespace kestrel::app::chrome {

class TEnginePasswordDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TEnginePasswordDialog(engine::TPasswordList& passwords, QWidget* parent = nullptr);

  QLineEdit& Field() const { return *field_; }
  QPushButton& AddButton() const { return *add_; }
  QPushButton& RemoveButton() const { return *remove_; }
  QPushButton& RemoveAllButton() const { return *remove_all_; }
  QPushButton& OkButton() const { return *ok_; }
  QPushButton& CancelButton() const { return *cancel_; }

 private:
  void UpdateButtons();
  void AddClicked();
  void RemoveClicked();
  void OkClicked();
  std::string Typed() const;

  engine::TPasswordList& passwords_;
  QLineEdit* field_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* remove_all_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool added_ = false;
};

// Makes the session ask through TEnginePasswordDialog when an encrypted
// table's password is missing; `prompt` shows the dialog and says whether it
// was closed with OK.
using TPasswordPrompt = std::function<bool(engine::TPasswordList&)>;
void InstallPasswordRequest(engine::TFileSession& session, TPasswordPrompt prompt);
// The prompt of the running editor: the dialog, modal, centred on the screen.
bool ShowPasswordDialog(engine::TPasswordList& passwords);

}  // namespace kestrel::app::chrome
