#include "engine/errors/database_error.h"

namespace kestrel::engine {

std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string text;
  const std::string_view* next = args.begin();
  size_t start = 0;
  for (size_t at = pattern.find("%s"); at != std::string_view::npos; at = pattern.find("%s", start)) {
    if (next == args.end()) break;
    text.append(pattern.substr(start, at - start)).append(*next++);
    start = at + 2;
  }
  text.append(pattern.substr(start));
  return text;
}

}  // namespace kestrel::engine
