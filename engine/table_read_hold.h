// TTableReadHold: read access on an open table object, held for a scope.
//
// In shared mode no other process or table object can post while it is
// held, so whatever the table object reads in between (records, memo chains,
// the order of an index) is one consistent picture of the table: a memo
// cannot change between the read of its record and the read of its chain,
// and a listing sees every record exactly once. Writers wait for it, so it
// is held over one listing or one batch, not longer. Nothing happens in
// exclusive mode, on files with the read-only attribute, on a closed table
// or when the table object already holds access. Take it before
// positioning: a change seen on taking it moves the cursor back to its
// record. It must end before the table is closed.
#pragma once

#include <memory>

namespace kestrel::engine {

class TEngineTable;
class TReadAccess;

class TTableReadHold {
 public:
  explicit TTableReadHold(TEngineTable& table);
  ~TTableReadHold();
  TTableReadHold(const TTableReadHold&) = delete;
  TTableReadHold& operator=(const TTableReadHold&) = delete;

 private:
  std::unique_ptr<TReadAccess> access_;
};

}  // namespace kestrel::engine
