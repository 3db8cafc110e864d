/*
 * Keeps the data source attached to its table for as long as it lives.
 */
#include "app/data/data_source.h"

namespace kestrel::app::data {

TDataSource::TDataSource(engine::TEngineTable& table, QObject* parent) : QObject(parent), table_(table) {
  table_.AttachView(this);
}

TDataSource::~TDataSource() { table_.DetachView(this); }

}  // namespace kestrel::app::data
