/*
 * Builds the find window and gives out what the user entered. The text and options are read from
 * the widgets at each call, so a search sees their present state and there is no copy to keep in
 * step. A click on the button becomes a signal, and the listener does the searching.
 */
#include "app/find/find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kestrel::app::find {

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FindDialog"));
  setWindowTitle(QStringLiteral("Find"));
  // Non-modal, so the pages can be edited and Find Next used from them while the window is open.
  setModal(false);
  auto* layout = new QGridLayout(this);
  auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
  text_ = new QLineEdit(this);
  text_->setObjectName(QStringLiteral("FindText"));
  // Lets the label's mnemonic, N, move the focus to the text field.
  label->setBuddy(text_);
  match_case_ = new QCheckBox(QStringLiteral("Match &case"), this);
  match_case_->setObjectName(QStringLiteral("MatchCase"));
  whole_words_ = new QCheckBox(QStringLiteral("&Whole words only"), this);
  whole_words_->setObjectName(QStringLiteral("WholeWords"));
  find_next_ = new QPushButton(QStringLiteral("&Find Next"), this);
  find_next_->setObjectName(QStringLiteral("FindNext"));
  // Enter in the text field presses this button.
  find_next_->setDefault(true);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  layout->addWidget(label, 0, 0);
  layout->addWidget(text_, 0, 1);
  layout->addWidget(find_next_, 0, 2);
  layout->addWidget(match_case_, 1, 0, 1, 2);
  layout->addWidget(close, 1, 2);
  layout->addWidget(whole_words_, 2, 0, 1, 2);
  connect(find_next_, &QPushButton::clicked, this, &TFindDialog::FindNextClicked);
  // Hiding keeps the object, its text and its check marks for the next Find.
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

QString TFindDialog::Text() const { return text_->text(); }

TFindOptions TFindDialog::Options() const {
  return {.match_case = match_case_->isChecked(), .whole_words = whole_words_->isChecked()};
}

}  // namespace kestrel::app::find
