// TTableLocale: the locale of a table, named by the header's language and
// sort id, and what the engine takes from it.
//
// Language id 0 is no locale: plain byte order and the fixed literal formats.
// Any other language id is mapped to a locale name of the system (a few
// common Windows language ids are known) and loaded with newlocale; sort id 0
// is the locale's default order and the only one there is on this platform.
// When no locale can be had, Load answers false and the open fails with 15878.
#pragma once

#include <locale.h>

#include <array>
#include <cstdint>

#include "engine/format/literal_format.h"

namespace kestrel::engine {

class TTableLocale {
 public:
  TTableLocale();
  ~TTableLocale();
  TTableLocale(const TTableLocale&) = delete;
  TTableLocale& operator=(const TTableLocale&) = delete;

  // Replaces the locale; false when the system has none for the ids (the
  // previous locale is then kept).
  bool Load(uint16_t language_id, uint16_t sort_id);

  // The 256 byte values in the locale's order (identity for language id 0);
  // key building maps a byte b to its rank through it.
  const std::array<uint8_t, 256>& CollationTable() const { return collation_; }
  const TLiteralFormat& Formats() const { return formats_; }

 private:
  locale_t locale_ = static_cast<locale_t>(0);
  std::array<uint8_t, 256> collation_{};
  TLiteralFormat formats_;
};

}  // namespace kestrel::engine
