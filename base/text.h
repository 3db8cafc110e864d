// Rules on text that the engine, the schema, the tools and the exchanges
// share: names compared and lowered ignoring the locale, blanks trimmed.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::base {

// Whether `a` and `b` are equal with A-Z taken as a-z. Other bytes compare as
// they are, whatever locale the C library was given.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// `text` with A-Z as a-z and every other byte as it is.
std::string LowerAscii(std::string_view text);

// `text` without the blanks (' ') at either end.
std::string_view TrimBlanks(std::string_view text);

}  // namespace kestrel::base
