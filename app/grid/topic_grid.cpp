/*
 * Keeps the view's current cell and the model's current record in step, in both directions. A move
 * in the grid reaches currentChanged, which has the model move the table; a move of the table
 * arrives as CurrentRowChanged at FollowRow, which moves the cell. following_ is set during the
 * second path so that it does not start the first. Deleting, appending and the cancel on leaving
 * run through errors_.
 */
#include "app/grid/topic_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>

#include "app/chrome/error_handler.h"
#include "app/grid/topic_grid_model.h"

namespace kestrel::app::grid {

TTopicGrid::TTopicGrid(TTopicGridModel& model, richbar::dialogs::TDialogs& dialogs,
                       chrome::TErrorHandler& errors, QWidget* parent)
    : QTableView(parent), model_(model), dialogs_(dialogs), errors_(errors) {
  setObjectName(QStringLiteral("TopicGrid"));
  setModel(&model_);
  setTabKeyNavigation(true);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::EditKeyPressed);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setShowGrid(true);
  setWordWrap(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QLatin1Char('W')) + 8);
  for (int column = 0; column < static_cast<int>(std::size(kGridColumnChars)); ++column) {
    setColumnWidth(column, ColumnWidth(column));
  }
  connect(&model_, &TTopicGridModel::CurrentRowChanged, this, &TTopicGrid::FollowRow);
  connect(qApp, &QApplication::focusChanged, this, &TTopicGrid::FocusChanged);
  // The model counted its rows in its own constructor, before this connection existed, so the
  // first position is fetched here.
  FollowRow(model_.CurrentRow());
}

int TTopicGrid::ColumnWidth(int column) const {
  // Six characters of 7 pixels make 42; under a title 50 pixels wide the column becomes 50 + 8 =
  // 58.
  const int chars = kGridColumnChars[column] * fontMetrics().averageCharWidth();
  const QString title = model_.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  return std::max(chars, horizontalHeader()->fontMetrics().horizontalAdvance(title)) + kCellPadding;
}

void TTopicGrid::FollowRow(int row) {
  if (row < 0 || row >= model_.rowCount()) return;
  // After a move made in the grid the signal reports the row that is already current, and the
  // round trip ends here.
  if (currentIndex().row() == row) return;
  following_ = true;
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  setCurrentIndex(model_.index(row, column));
  scrollTo(currentIndex());
  following_ = false;
}

void TTopicGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (following_ || !current.isValid() || current.row() == previous.row()) return;
  // When the table refuses to move, its record is still the old one, so the cell is put back on
  // it.
  if (!model_.MoveTo(current.row())) FollowRow(model_.CurrentRow());
}

void TTopicGrid::keyPressEvent(QKeyEvent* event) {
  // While a cell editor is open these keys must not delete or append records.
  if (state() != QAbstractItemView::EditingState) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
      DeleteCurrent();
      return;
    }
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
      AppendRecord();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

void TTopicGrid::DeleteCurrent() {
  if (model_.CurrentRow() < 0) return;
  if (dialogs_.Message(this, QMessageBox::Question, QStringLiteral("Confirm"),
                       QStringLiteral("Delete record?"),
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  errors_.Run([&] { model_.DeleteCurrentRecord(); });
}

void TTopicGrid::AppendRecord() {
  errors_.Run([&] { model_.AppendRecord(); });
}

// A cell editor is a descendant of the grid, so focus passing into it does not count as leaving.
bool TTopicGrid::Owns(const QWidget* widget) const {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (widget == this) return true;
  }
  return false;
}

// Focus going to another application gives a null new_widget, which the grid does not own, so an
// untouched new record is dropped then too.
void TTopicGrid::FocusChanged(QWidget* old_widget, QWidget* new_widget) {
  if (Owns(old_widget) && !Owns(new_widget)) errors_.Run([this] { model_.CancelUnchangedInsert(); });
}

}  // namespace kestrel::app::grid
