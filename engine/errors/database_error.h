// EDatabaseError: the failures of the table interface, which carry only a
// message (engine failures with a code are EEngineError).
//
// The texts that this part of the engine raises are kept here, so that the
// table object and its tests use one spelling of each.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrel::engine {

class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kMsgFieldNameMissing = "Field name missing";
inline constexpr std::string_view kMsgDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr std::string_view kMsgInvalidFieldSize = "Invalid field size";
inline constexpr std::string_view kMsgFieldTextTooLong = "Text too long for field '%s'";
inline constexpr std::string_view kMsgDuplicateIndexName = "Duplicate index name '%s'";
inline constexpr std::string_view kMsgInvalidCompression = "Invalid index compression for index '%s'";
inline constexpr std::string_view kMsgFieldNotFound = "Field '%s' not found";
inline constexpr std::string_view kMsgInvalidInteger = "'%s' is not a valid integer value for field '%s'";

// `pattern` with each "%s" replaced by the next of `args`; a "%s" without an
// argument left over stays as it is.
std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace kestrel::engine
