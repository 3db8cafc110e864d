// The naming rule of a table's three files.
//
// A table is a data file (".DAT"), an index file (".IDX") and a blob file
// (".BLB") sharing one base name. The name given is trimmed of blanks and its
// extension (a "." after the last "/" or "\") is replaced; a name without one
// gets the extension appended.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::engine {

inline constexpr std::string_view kDataExtension = ".DAT";
inline constexpr std::string_view kIndexExtension = ".IDX";
inline constexpr std::string_view kBlobExtension = ".BLB";

// `name` trimmed, with its extension replaced by `extension`.
std::string TableFileName(std::string_view name, std::string_view extension);

// The database directory with a "/" appended when it ends in neither "/" nor
// "\"; an empty directory stays empty (the current directory).
std::string TableDirectory(std::string_view directory);

}  // namespace kestrel::engine
