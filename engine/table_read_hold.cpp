#include "engine/table_read_hold.h"

#include "engine/EngineTable.h"
#include "engine/access/access_protocol.h"
#include "engine/open_table.h"

namespace kestrel::engine {

TTableReadHold::TTableReadHold(TEngineTable& table) {
  if (table.Active()) access_ = std::make_unique<TReadAccess>(table.open_->file.Protocol());
}

TTableReadHold::~TTableReadHold() = default;

}  // namespace kestrel::engine
