/*
 * Answers the view from two sources: the current row from the table's own buffer, the other rows
 * from reader_ by way of cache_. The data source's signals lead to Reread, which brings the reader
 * in line with the table, counts the rows, tells the view what to repaint and finally announces
 * the current row. Edits take the opposite way: setData moves the table to the row, then writes
 * and posts there. Row numbers start at 0 and the engine's record numbers at 1, so each crossing
 * adds or subtracts one.
 */
#include "app/grid/topic_grid_model.h"

#include "app/chrome/error_handler.h"
#include "engine/access/file_session.h"
#include "schema/topic_schema.h"

namespace kestrel::app::grid {
namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// A column whose field the table does not find counts as no memo.
bool IsMemoColumn(const engine::TEngineTable& table, int column) {
  const engine::TField* field = table.FindField(schema::MainWindowFieldOrder()[column]);
  return field != nullptr && field->IsBlob();
}

}  // namespace

TTopicGridModel::TTopicGridModel(data::TDataSource& source, engine::TFileSession& session,
                                 chrome::TErrorHandler& errors, QObject* parent)
    : QAbstractTableModel(parent), source_(source), session_(session), errors_(errors) {
  connect(&source_, &data::TDataSource::OnActiveChanged, this, [this] {
    // The files may have been replaced while the table was closed.
    reader_.reset();
    reader_failed_ = false;
    Reread(true);
  });
  connect(&source_, &data::TDataSource::OnDataSetChanged, this, [this] { Reread(true); });
  // A change of state or position leaves the stored rows alone, so the cache is kept as long as
  // the reader exists exactly when the table is open.
  connect(&source_, &data::TDataSource::OnStateChanged, this, [this] { Reread(false); });
  connect(&source_, &data::TDataSource::OnRecordMoved, this, [this] { Reread(false); });
  connect(&source_, &data::TDataSource::OnFieldChanged, this, &TTopicGridModel::FieldChanged);
  Reread(true);
}

TTopicGridModel::~TTopicGridModel() = default;

int TTopicGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TTopicGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(schema::MainWindowFieldOrder().size());
}

int TTopicGridModel::CurrentRow() const {
  const engine::TEngineTable& table = Table();
  if (!table.Active()) return -1;
  // Tested before IsEmpty, because a new record in an empty table is row 0, not -1. With 10,000
  // stored records the new one is row 10,000.
  if (table.State() == engine::TTableState::Insert) return static_cast<int>(table.RecordCount());
  if (table.IsEmpty()) return -1;
  return static_cast<int>(table.RecNo()) - 1;
}

QString TTopicGridModel::CellText(const engine::TField& field) const {
  if (field.IsBlob()) return field.IsNull() ? QStringLiteral("(memo)") : QStringLiteral("(MEMO)");
  return Utf8(field.AsString());
}

// The reader follows TopicTable's files, index and filter; it is opened
// read-only, so it can never write.
void TTopicGridModel::SyncReader() {
  // Cleared on every path: the cached rows are keyed by position, and a change of data, index or
  // filter can put another record there.
  cache_.clear();
  const engine::TEngineTable& table = Table();
  if (!table.Active()) {
    reader_.reset();
    return;
  }
  // The reader is reused only if everything that decides which records it visits, and in what
  // order, equals the table's; otherwise a new one is opened.
  const bool same =
      reader_ && reader_->Active() && reader_->DatabaseName() == table.DatabaseName() &&
      reader_->TableName() == table.TableName() && reader_->IndexFieldNames() == table.IndexFieldNames() &&
      reader_->IndexName() == table.IndexName() && reader_->Filter() == table.Filter() &&
      reader_->FilterOptions() == table.FilterOptions() && reader_->Filtered() == table.Filtered();
  if (same) {
    reader_->Refresh();
  } else {
    OpenReader();
  }
  // A filter the reader cannot copy (a compiled test put on the table) would
  // make its rows differ from the table's: then only the current row shows.
  reader_in_step_ = reader_->RecordCount() == table.RecordCount();
}

void TTopicGridModel::OpenReader() {
  const engine::TEngineTable& table = Table();
  reader_ = std::make_unique<engine::TEngineTable>(session_);
  reader_->SetDatabaseName(table.DatabaseName());
  reader_->SetTableName(table.TableName());
  reader_->SetReadOnly(true);
  // Both tables must sort alike, or the same ordinal would name different records. A named index
  // goes before a list of fields.
  if (!table.IndexName().empty()) {
    reader_->SetIndexName(table.IndexName());
  } else {
    reader_->SetIndexFieldNames(table.IndexFieldNames());
  }
  reader_->SetFilter(table.Filter());
  reader_->SetFilterOptions(table.FilterOptions());
  reader_->SetFiltered(table.Filtered());
  reader_->Open();
}

// Reads a row by moving reader_, not the table, to its ordinal. An exception on the way leaves
// nothing in the cache, so the next paint tries again.
QStringList TTopicGridModel::StoredRow(int row) const {
  auto found = cache_.find(row);
  if (found != cache_.end()) return *found;
  if (!reader_ || !reader_->Active() || !reader_in_step_) return {};
  // The whole cache goes at once when it is full, so it holds at most 512 rows.
  if (cache_.size() >= kCachedRows) cache_.clear();
  QStringList cells;
  reader_->SetRecNo(static_cast<uint32_t>(row) + 1);
  // If the reader lands on another record, the row is cached as an empty list and paints blank,
  // not with that record's texts.
  if (static_cast<int>(reader_->RecNo()) == row + 1) {
    for (std::string_view name : schema::MainWindowFieldOrder()) {
      const engine::TField* field = reader_->FindField(name);
      cells.append(field ? CellText(*field) : QString());
    }
  }
  return *cache_.insert(row, cells);
}

QVariant TTopicGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  const std::string_view name = schema::MainWindowFieldOrder()[index.column()];
  try {
    // The current row must not come from the cache, which knows nothing of an edit in progress.
    if (index.row() == CurrentRow()) {
      const engine::TField* field = Table().FindField(name);
      return field ? CellText(*field) : QString();
    }
    const QStringList cells = StoredRow(index.row());
    return index.column() < cells.size() ? cells[index.column()] : QString();
  } catch (const std::exception&) {
    // A row that cannot be read (locked, gone) paints empty; the error shows
    // when the record is made current.
    return QString();
  }
}

QVariant TTopicGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (role == Qt::DisplayRole) return Utf8(std::string(schema::MainWindowFieldOrder()[section]));
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
  }
  // Only the current row carries a mark; the others get an empty string, because without one the
  // view would have no text to show for them.
  if (role != Qt::DisplayRole || section != CurrentRow())
    return role == Qt::DisplayRole ? QString() : QVariant();
  switch (Table().State()) {
    case engine::TTableState::Edit:
      return QStringLiteral("I");
    case engine::TTableState::Insert:
      return QStringLiteral("*");
    default:
      return QStringLiteral("\u25B6");
  }
}

Qt::ItemFlags TTopicGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (!IsMemoColumn(Table(), index.column())) flags |= Qt::ItemIsEditable;
  return flags;
}

bool TTopicGridModel::MoveTo(int row) {
  // Staying on the current row succeeds without touching the table, so a pending edit is not
  // posted by it.
  if (row < 0 || row == CurrentRow()) return true;
  // During an insert, a row at or past the stored count has no ordinal to jump to.
  if (Table().State() == engine::TTableState::Insert && row >= static_cast<int>(Table().RecordCount()))
    return true;
  return errors_.Run([&] { Table().SetRecNo(static_cast<uint32_t>(row) + 1); });
}

// A failed write leaves the record as it was before the cell, still in its
// state, so nothing typed elsewhere in it is lost; the error is shown.
bool TTopicGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || IsMemoColumn(Table(), index.column())) return false;
  // The write below goes to whatever record is current, so it must not happen when the move
  // failed.
  if (!MoveTo(index.row())) return false;
  const std::string name(schema::MainWindowFieldOrder()[index.column()]);
  return errors_.Run([&] {
    engine::TEngineTable& table = Table();
    engine::TField& field = table.FieldByName(name);
    const std::string text = value.toString().toStdString();
    // Leaving a cell unchanged while browsing writes nothing. In an edit or insert the same text
    // goes on to Post, which ends the pending state.
    if (text == field.AsString() && table.State() == engine::TTableState::Browse) return;
    table.Edit();
    field.SetAsString(text);
    table.Post();
  });
}

void TTopicGridModel::Reread(bool refresh) {
  // The comparison is true when reader and table disagree: the table is open without a reader, or
  // closed with one left over. Then the reader is synchronised even without `refresh`. After a
  // failure neither case tries again.
  if (!reader_failed_ && (refresh || (reader_ == nullptr) == Table().Active())) {
    try {
      SyncReader();
    } catch (...) {
      // Without a reader the rows are still counted from the table; the current one shows its
      // texts and the rest stay blank.
      reader_.reset();
      reader_failed_ = true;
      errors_.ShowCurrent();
    }
  }
  const engine::TEngineTable& table = Table();
  int rows = 0;
  if (table.Active()) {
    rows = static_cast<int>(table.RecordCount());
    if (table.State() == engine::TTableState::Insert) ++rows;
  }
  // A reset makes the view lose its current cell, so it is used only when the count changes, as
  // when an insert takes 10,000 rows to 10,001. Otherwise a repaint of the cells and row marks is
  // enough.
  if (rows != rows_) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
  } else if (rows_ > 0) {
    emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
  }
  // Comes after rows_ is up to date, because the grid ignores a row outside the model's count. It
  // is emitted even if the row is the same, which gives the view its cell back after a reset.
  current_row_ = CurrentRow();
  emit CurrentRowChanged(current_row_);
}

void TTopicGridModel::CancelUnchangedInsert() {
  engine::TEngineTable& table = Table();
  // Once a field has been written to, the record is kept for the user to post or cancel.
  if (table.State() == engine::TTableState::Insert && !table.Modified()) table.Cancel();
}

void TTopicGridModel::FieldChanged() {
  const int row = CurrentRow();
  // The current row can lie outside rows_ until the next recount, and no index may be built for it
  // then.
  if (row >= 0 && row < rows_) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

}  // namespace kestrel::app::grid
