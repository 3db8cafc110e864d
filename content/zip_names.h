// Member names as the editor spells them (Windows-1252, '\' between folders)
// and as a ZIP archive stores them (code page 850, '/' between folders).
// Characters the other code page lacks become '?'; ASCII is unchanged both
// ways, so "Test.ddd" reads back as it was written.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::content {

std::string AnsiToOem(std::string_view ansi);
std::string OemToAnsi(std::string_view oem);

// '\' -> '/', then Windows-1252 -> code page 850.
std::string ToArchiveName(std::string_view name);
// Code page 850 -> Windows-1252, then '/' -> '\'.
std::string FromArchiveName(std::string_view stored);

// Equality of two Windows-1252 names with letters compared regardless of case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kestrel::content
