// The texts of the table object's interface failures (EDatabaseError), beside
// those of the definition lists in database_error.h. The ones marked
// "prefixed" are preceded by the table object's name, a colon and a blank
// when the object has a name.
#pragma once

#include <string_view>

namespace kestrel::engine {

inline constexpr std::string_view kMsgNotEditing =
    "Dataset not in edit or insert mode";  // prefixed from Post
inline constexpr std::string_view kMsgDataSetClosed =
    "Cannot perform this operation on a closed dataset";  // prefixed
inline constexpr std::string_view kMsgDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view kMsgDataSetEmpty =
    "Cannot perform this operation on an empty dataset";                                      // prefixed
inline constexpr std::string_view kMsgDataSetReadOnly = "Cannot modify a read-only dataset";  // prefixed
inline constexpr std::string_view kMsgFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr std::string_view kMsgFieldRequired = "Field '%s' must have a value";
inline constexpr std::string_view kMsgMissingTableName = "Missing table name.";
inline constexpr std::string_view kMsgTableHandle = "Error creating table handle.";
inline constexpr std::string_view kMsgDatabaseOpen = "Cannot perform this operation on an open database.";
inline constexpr std::string_view kMsgNoIndexForFields = "No index for fields '%s'";
inline constexpr std::string_view kMsgPathTooLong = "Table path longer than 255 characters: '%s'";
inline constexpr std::string_view kMsgInvalidDate = "'%s' is not a valid date value for field '%s'";
inline constexpr std::string_view kMsgInvalidFloat =
    "'%s' is not a valid floating point value for field '%s'";
inline constexpr std::string_view kMsgLocateValueCount = "Locate: %s values given for %s fields";
inline constexpr std::string_view kMsgLocateBlob = "Cannot locate on the memo or blob field '%s'";
inline constexpr std::string_view kMsgNotBlobField = "Field '%s' is not a memo or blob field";
inline constexpr std::string_view kMsgStreamDetached =
    "The memo stream of field '%s' was closed by the table";

}  // namespace kestrel::engine
