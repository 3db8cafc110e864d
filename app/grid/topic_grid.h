// TTopicGrid: the grid of the "List" page over TTopicGridModel. Moving
// through it moves TopicTable's current record, and it follows the record
// when something else moves it. Tab moves between cells; Insert appends a
// record; Ctrl+Delete deletes the current record after a confirmation;
// leaving the grid cancels a new record that was never written.
#pragma once

#include <QTableView>

#include "richbar/dialogs/dialogs.h"

namespace kestrel::app::chrome {
class TErrorHandler;
}  // namespace kestrel::app::chrome

namespace kestrel::app::grid {

class TTopicGridModel;

// The columns' widths in characters, in the order of the table's fields; a
// column is never narrower than its title.
inline constexpr int kGridColumnChars[] = {6, 8, 29, 5, 10, 7, 10, 10, 10, 10};

class TTopicGrid : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kCellPadding = 8;

  TTopicGrid(TTopicGridModel& model, richbar::dialogs::TDialogs& dialogs, chrome::TErrorHandler& errors,
             QWidget* parent = nullptr);

  // Asks, then deletes the current record.
  void DeleteCurrent();
  // Starts a new record after the last one.
  void AppendRecord();
  // The width a column starts with, in pixels.
  int ColumnWidth(int column) const;

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FollowRow(int row);
  void FocusChanged(QWidget* old_widget, QWidget* new_widget);
  bool Owns(const QWidget* widget) const;

  TTopicGridModel& model_;
  richbar::dialogs::TDialogs& dialogs_;
  chrome::TErrorHandler& errors_;
  bool following_ = false;
};

}  // namespace kestrel::app::grid
