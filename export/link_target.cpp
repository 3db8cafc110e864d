/*
 * Cuts the quoted address out of a field's instruction, undoes its doubled backslashes and returns
 * it only if its scheme is on a short list or absent.
 */
#include "export/link_target.h"

#include "base/text.h"

namespace kestrel::exporting {
namespace {

bool SafeScheme(std::string_view target) {
  const size_t colon = target.find(':');
  const size_t slash = target.find_first_of("/?#");
  // A colon after the first slash, question mark or hash belongs to the path, so "docs/a:b" has no
  // scheme and passes.
  if (colon == std::string_view::npos || (slash != std::string_view::npos && slash < colon)) return true;
  const std::string scheme = base::LowerAscii(target.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto";
}

}  // namespace

std::optional<std::string> LinkTarget(std::string_view field) {
  const std::string lower = base::LowerAscii(field);
  // The position found in the lowered copy is used in the original, so lowering must keep every
  // byte in place.
  const size_t word = lower.find("hyperlink");
  if (word == std::string::npos) return std::nullopt;
  const size_t open = field.find('"', word);
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = field.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string target(field.substr(open + 1, close - open - 1));
  // RTF doubles the backslashes of the instruction's text.
  for (size_t at = target.find("\\\\"); at != std::string::npos; at = target.find("\\\\", at + 1)) {
    target.erase(at, 1);
  }
  if (target.empty() || target.find_first_of("\r\n\t") != std::string::npos || !SafeScheme(target)) {
    return std::nullopt;
  }
  return target;
}

}  // namespace kestrel::exporting
