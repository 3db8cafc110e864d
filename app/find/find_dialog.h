// TFindDialog: the small non-modal window of Find: the text, the case and
// whole-word options and a Find Next button. It searches nothing itself:
// Find Next is reported through FindNextClicked.
#pragma once

#include <QDialog>

#include "app/find/page_finder.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kestrel::app::find {

class TFindDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TFindDialog(QWidget* parent);

  QString Text() const;
  TFindOptions Options() const;
  QLineEdit& TextEdit() const { return *text_; }
  QCheckBox& MatchCase() const { return *match_case_; }
  QCheckBox& WholeWords() const { return *whole_words_; }
  QPushButton& FindNextButton() const { return *find_next_; }

 signals:
  void FindNextClicked();

 private:
  QLineEdit* text_;
  QCheckBox* match_case_;
  QCheckBox* whole_words_;
  QPushButton* find_next_;
};

}  // namespace kestrel::app::find
