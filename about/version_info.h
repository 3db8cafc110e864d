// The program's version information and how the about box reads it.
//
// The information has the shape of a version resource:
//   fixed data    file version as two 32-bit values, most significant first;
//                 each holds two 16-bit parts, high part first
//                 (1.2.3.4 is 0x00010002, 0x00030004)
//   translations  (language, code page) pairs; the first one names the
//                 string table the reader uses
//   strings       "\StringFileInfo\" + language and code page as eight hex
//                 digits + "\" + name, e.g. "\StringFileInfo\040904E4\LegalCopyright";
//                 keys compare without regard to letter case
// On Linux the program carries no such resource: CompiledVersionInfo() builds
// one from the version and copyright the build compiles in.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kestrel::about {

struct TVersionInfo {
  std::uint32_t file_version_ms = 0;
  std::uint32_t file_version_ls = 0;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
  std::map<QString, QString> strings;
};

// The version information of this build: the project's version with a
// fourth part of 0 unless the build gives one, and its copyright string
// under US English, code page 1252.
TVersionInfo CompiledVersionInfo();

// "%d.%d.%d.%d" of the file version; empty without version information.
QString FileVersionText(const std::optional<TVersionInfo>& info);
// The key of a string under a language and code page; a language of 0
// counts as 1033 and a code page of 0 as 1252.
QString StringKey(std::uint16_t language, std::uint16_t code_page, const QString& name);
// "LegalCopyright" of the first translation (of "040904E4" when there is no
// translation table); empty when it or the version information is missing.
QString CopyrightText(const std::optional<TVersionInfo>& info);

}  // namespace kestrel::about
