// The target of a link field: the quoted address after HYPERLINK in the
// field's instruction group ({\*\fldinst HYPERLINK "https://..."}). Only
// addresses that open a page or mail and run nothing are links in an
// export: http, https, ftp, mailto and addresses without a scheme; others
// (javascript:, data:, ...) leave the shown text as plain text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::exporting {

std::optional<std::string> LinkTarget(std::string_view field);

}  // namespace kestrel::exporting
