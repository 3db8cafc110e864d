// EDatabaseError: the failures of the table interface, which carry only a
// message (engine failures with a code are EEngineError).
//
// Every text it is raised with is kept here, grouped by the part that raises
// it, so that the engine and its tests use one spelling of each. A "%s" is
// filled by FormatMessage. The table object's texts marked "prefixed" are
// preceded by the table object's name, a colon and a blank when the object
// has a name.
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

// The definition lists.
inline constexpr std::string_view kMsgFieldNameMissing = "Field name missing";
inline constexpr std::string_view kMsgDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr std::string_view kMsgInvalidFieldSize = "Invalid field size";
inline constexpr std::string_view kMsgFieldTextTooLong = "Text too long for field '%s'";
inline constexpr std::string_view kMsgDuplicateIndexName = "Duplicate index name '%s'";
inline constexpr std::string_view kMsgInvalidCompression = "Invalid index compression for index '%s'";
inline constexpr std::string_view kMsgFieldNotFound = "Field '%s' not found";
inline constexpr std::string_view kMsgInvalidInteger = "'%s' is not a valid integer value for field '%s'";

// The table object.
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

// The filter parser.
inline constexpr std::string_view kMsgUnterminatedString = "Unterminated string constant";
inline constexpr std::string_view kMsgUnterminatedFieldName = "Unterminated field name";
inline constexpr std::string_view kMsgInvalidFilterCharacter = "Invalid filter expression character: '%s'";
inline constexpr std::string_view kMsgExpressionExpected = "Expression expected but %s found";
inline constexpr std::string_view kMsgCloseParenExpected = "')' expected but %s found";
inline constexpr std::string_view kMsgFilterIncorrectlyTerminated =
    "Filter expression incorrectly terminated";
inline constexpr std::string_view kMsgFilterTooLong = "Filter expression too long";
inline constexpr std::string_view kMsgFilterTooDeep = "Filter expression nested too deeply";
inline constexpr std::string_view kMsgFilterTooComplex = "Filter expression too complex";

// The filter compiler.
inline constexpr std::string_view kMsgFilterFieldCannotBeUsed =
    "Field '%s' cannot be used in a filter expression";
inline constexpr std::string_view kMsgFilterFieldNotBoolean = "Field '%s' is not of type Boolean";
inline constexpr std::string_view kMsgIncorrectlyFormedFilter = "Incorrectly formed filter expression";
inline constexpr std::string_view kMsgNullOnlyWithEquality = "NULL only allowed with '=' and '<>'";
inline constexpr std::string_view kMsgConstantOutOfRange = "Constant out of range";
inline constexpr std::string_view kMsgNotValidInteger = "'%s' is not a valid integer value";
inline constexpr std::string_view kMsgNotValidFloat = "'%s' is not a valid floating point value";
inline constexpr std::string_view kMsgNotValidBcd = "'%s' is not a valid BCD value";
inline constexpr std::string_view kMsgNotValidBoolean = "'%s' is not a valid boolean value";
inline constexpr std::string_view kMsgNotValidDate = "'%s' is not a valid date";
inline constexpr std::string_view kMsgNotValidTime = "'%s' is not a valid time";
inline constexpr std::string_view kMsgNotValidDateTime = "'%s' is not a valid date and time";

// `pattern` with each "%s" replaced by the next of `args`; a "%s" without an
// argument left over stays as it is.
std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace kestrel::engine
