// TKnowledgeSearchDock: "Find in Knowledge Base": a dock with the text, the
// options and the fields to search, a list of the matches as they are found
// (caption, field, the line with the match in bold), a progress bar and a
// Cancel button.
//
// The search runs on the user-interface thread in slices of a few
// milliseconds from a zero-interval timer, on a table object of its own over
// the knowledge base's files; the window stays responsive and the editor's
// current record does not move. Choosing a match (double click or Enter)
// emits ResultChosen.
#pragma once

#include <QDockWidget>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "search/knowledge_search.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestrel::engine {
class TFileSession;
}

namespace kestrel::app::find {

class TKnowledgeSearchDock : public QDockWidget {
  Q_OBJECT

 public:
  // Where a search runs: the knowledge base's directory and data file.
  struct TTarget {
    std::string directory;
    std::string table_name;
  };
  // `target` answers when a search starts (nullopt: nothing is open, and the
  // search does not start); `guard` runs each slice and shows what it throws.
  TKnowledgeSearchDock(QWidget* parent, engine::TFileSession& session,
                       std::function<std::optional<TTarget>()> target,
                       std::function<bool(const std::function<void()>&)> guard);
  ~TKnowledgeSearchDock() override;

  // Milliseconds of searching per slice before the events get their turn.
  static constexpr int kSliceMilliseconds = 15;

  void StartSearch();
  void CancelSearch();
  bool Running() const { return timer_.isActive(); }

  QLineEdit& TextEdit() const { return *text_; }
  QCheckBox& MatchCase() const { return *match_case_; }
  QCheckBox& WholeWords() const { return *whole_words_; }
  QTreeWidget& Results() const { return *results_; }
  QProgressBar& Progress() const { return *progress_; }
  QPushButton& SearchButton() const { return *search_button_; }
  QPushButton& CancelButton() const { return *cancel_button_; }

 signals:
  // `field` is a search::TSearchField; `offset` and `length` are in the
  // page's text; `match` is the text that matched.
  void ResultChosen(int id, int field, int offset, int length, const QString& match);

 private:
  void RunSlice();
  void Stop();
  void AddResult(const search::TSearchMatch& match);
  void Choose(QTreeWidgetItem* item);

  engine::TFileSession& session_;
  std::function<std::optional<TTarget>()> target_;
  std::function<bool(const std::function<void()>&)> guard_;
  std::unique_ptr<search::TKnowledgeSearch> search_;
  QTimer timer_;
  QLineEdit* text_;
  QCheckBox* match_case_;
  QCheckBox* whole_words_;
  QCheckBox* fields_[4];
  QTreeWidget* results_;
  QProgressBar* progress_;
  QPushButton* search_button_;
  QPushButton* cancel_button_;
};

}  // namespace kestrel::app::find
