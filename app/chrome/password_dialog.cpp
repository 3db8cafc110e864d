#include "app/chrome/password_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/access/file_session.h"
#include "engine/access/password_list.h"
#include "engine/field_access.h"

namespace kestrel::app::chrome {

TEnginePasswordDialog::TEnginePasswordDialog(engine::TPasswordList& passwords, QWidget* parent)
    : QDialog(parent), passwords_(passwords) {
  setObjectName(QStringLiteral("EnginePasswordDialog"));
  setWindowTitle(QStringLiteral("Enter password"));
  setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

  auto* group = new QGroupBox(QStringLiteral("Password"), this);
  field_ = new QLineEdit(group);
  field_->setEchoMode(QLineEdit::Password);
  add_ = new QPushButton(QStringLiteral("&Add"), group);
  remove_ = new QPushButton(QStringLiteral("&Remove"), group);
  remove_all_ = new QPushButton(QStringLiteral("Re&move all"), group);
  auto* group_layout = new QVBoxLayout(group);
  group_layout->addWidget(field_);
  auto* list_buttons = new QHBoxLayout();
  list_buttons->addWidget(add_);
  list_buttons->addWidget(remove_);
  list_buttons->addWidget(remove_all_);
  group_layout->addLayout(list_buttons);

  ok_ = new QPushButton(QStringLiteral("&OK"), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(field_, &QLineEdit::textChanged, this, &TEnginePasswordDialog::UpdateButtons);
  connect(add_, &QPushButton::clicked, this, &TEnginePasswordDialog::AddClicked);
  connect(remove_, &QPushButton::clicked, this, &TEnginePasswordDialog::RemoveClicked);
  connect(remove_all_, &QPushButton::clicked, this, [this] { passwords_.RemoveAll(); });
  connect(ok_, &QPushButton::clicked, this, &TEnginePasswordDialog::OkClicked);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  UpdateButtons();
}

// Passwords are compared with the bytes stored in the table's header, which
// hold Windows-1252 text as the engine stores texts.
std::string TEnginePasswordDialog::Typed() const {
  const std::string utf8 = field_->text().toStdString();
  return engine::StoredText(utf8, utf8.size());
}

void TEnginePasswordDialog::UpdateButtons() {
  const bool typed = !field_->text().isEmpty();
  add_->setEnabled(typed);
  remove_->setEnabled(typed);
  ok_->setEnabled(typed || added_);
}

void TEnginePasswordDialog::AddClicked() {
  passwords_.Add(Typed());
  added_ = true;
  field_->clear();
  UpdateButtons();
}

void TEnginePasswordDialog::RemoveClicked() {
  passwords_.Remove(Typed());
  field_->clear();
}

void TEnginePasswordDialog::OkClicked() {
  if (!field_->text().isEmpty()) passwords_.Add(Typed());
  accept();
}

void InstallPasswordRequest(engine::TFileSession& session, TPasswordPrompt prompt) {
  engine::TPasswordList& passwords = session.Passwords();
  session.OnPassword = [&passwords, prompt = std::move(prompt)](bool& go_on) { go_on = prompt(passwords); };
}

bool ShowPasswordDialog(engine::TPasswordList& passwords) {
  TEnginePasswordDialog dialog(passwords);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kestrel::app::chrome
