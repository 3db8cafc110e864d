// TControlsDisabled: the table's views hear nothing for the life of the
// guard; enabling the controls again at the end tells them the dataset
// changed, however the guarded work ends.
#pragma once

#include "engine/EngineTable.h"

namespace kestrel::engine {

class TControlsDisabled {
 public:
  explicit TControlsDisabled(TEngineTable& table) : table_(table) { table_.DisableControls(); }
  ~TControlsDisabled() { table_.EnableControls(); }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  TEngineTable& table_;
};

}  // namespace kestrel::engine
