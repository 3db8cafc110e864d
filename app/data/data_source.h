// TDataSource: the one link between TopicTable and the views bound to it
// (the grid, the "Example" and "Notes" editors; later the tree). It is
// attached to the table as its view and passes every notification on as a
// signal, synchronously, so that AboutToPost reaches every bound editor
// before the record is stored.
#pragma once

#include <QObject>

#include "engine/EngineTable.h"
#include "engine/table_view.h"

namespace kestrel::app::data {

class TDataSource : public QObject, public engine::TTableView {
  Q_OBJECT

 public:
  explicit TDataSource(engine::TEngineTable& table, QObject* parent = nullptr);
  ~TDataSource() override;

  engine::TEngineTable& Table() const { return table_; }

  void ActiveChanged() override { emit OnActiveChanged(); }
  void StateChanged() override { emit OnStateChanged(); }
  void DataSetChanged() override { emit OnDataSetChanged(); }
  void RecordMoved() override { emit OnRecordMoved(); }
  void FieldChanged(engine::TField& field) override { emit OnFieldChanged(&field); }
  void AboutToPost() override { emit OnAboutToPost(); }

 signals:
  void OnActiveChanged();
  void OnStateChanged();
  void OnDataSetChanged();
  void OnRecordMoved();
  void OnFieldChanged(engine::TField* field);
  void OnAboutToPost();

 private:
  engine::TEngineTable& table_;
};

}  // namespace kestrel::app::data
