// Two rules on text that the engine, the schema and the tools share: names
// compared ignoring the case of letters, and blanks trimmed.
#pragma once

#include <string_view>

namespace kestrel::base {

// Whether `a` and `b` are equal with A-Z taken as a-z. Other bytes compare as
// they are, whatever locale the C library was given.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// `text` without the blanks (' ') at either end.
std::string_view TrimBlanks(std::string_view text);

}  // namespace kestrel::base
