// TTopicGridModel: the rows of TopicTable for the "List" grid.
//
// Rows are the table's positions in its current index (and filter): row r is
// the record at ordinal r + 1. The current record is read from TopicTable's
// own buffer, so an edit in progress shows as typed; every other row is read
// through a second, read-only table object on the same files that jumps to
// the row's ordinal, so the table is never moved to paint a row and no copy
// of it is kept beyond a small cache of rows already shown. While TopicTable
// inserts, the new record is an extra last row.
//
// Editing a cell makes its record current, writes the field and posts it.
// Memo cells show "(MEMO)" or "(memo)" (holding text or not) and are not
// edited in place: their texts are edited on the pages.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <memory>

#include "app/data/data_source.h"

namespace kestrel::app::chrome {
class TErrorHandler;
}  // namespace kestrel::app::chrome

namespace kestrel::app::grid {

class TTopicGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Rows kept from the read-only table before the cache starts anew.
  static constexpr int kCachedRows = 512;

  // `session` is TopicTable's engine session; the row reader opens on it.
  TTopicGridModel(data::TDataSource& source, engine::TFileSession& session, chrome::TErrorHandler& errors,
                  QObject* parent = nullptr);
  ~TTopicGridModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The row of TopicTable's current record; -1 when there is none.
  int CurrentRow() const;
  // Makes row `row` the current record (posting a pending change first).
  // False when that failed; the error has been shown.
  bool MoveTo(int row);
  // Delete the current record / start a new one after the last (engine
  // failures propagate).
  void DeleteCurrentRecord() { Table().Delete(); }
  void AppendRecord() { Table().Append(); }
  // A new record that no field was written to is dropped.
  void CancelUnchangedInsert();
  // Rows read from the files so far (the cache size), for diagnosis.
  int CachedRows() const { return static_cast<int>(cache_.size()); }

 signals:
  // The table's current record moved to `row` (-1: none).
  void CurrentRowChanged(int row);

 private:
  engine::TEngineTable& Table() const { return source_.Table(); }
  QString CellText(const engine::TField& field) const;
  QStringList StoredRow(int row) const;
  void SyncReader();
  void OpenReader();
  // Counts the rows again; `refresh` also drops the rows read so far.
  void Reread(bool refresh);
  void FieldChanged();

  data::TDataSource& source_;
  engine::TFileSession& session_;
  chrome::TErrorHandler& errors_;
  std::unique_ptr<engine::TEngineTable> reader_;
  mutable QHash<int, QStringList> cache_;
  // The reader could not open on the current table: not tried again until
  // TopicTable opens anew, so the error shows once.
  bool reader_failed_ = false;
  // The reader visits as many rows as the table.
  bool reader_in_step_ = false;
  int rows_ = 0;
  int current_row_ = -1;
};

}  // namespace kestrel::app::grid
