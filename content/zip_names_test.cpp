/*
 * Table-driven checks of the name conversions and of the case-insensitive comparison. Each
 * conversion case goes out to the archive spelling and back, so a character lost on the way shows
 * in the third column.
 */
#include "content/zip_names.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace kestrel::content {
namespace {

TEST(ZipNamesTest, ConvertBetweenEditorAndArchiveSpelling) {
  // editor name, stored name, editor name read back
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"Test.ddd", "Test.ddd", "Test.ddd"},
      {"a\\b\\c.txt", "a/b/c.txt", "a\\b\\c.txt"},
      {"\xC4\xD6\xDC\xE4\xF6\xFC\xDF", "\x8E\x99\x9A\x84\x94\x81\xE1", "\xC4\xD6\xDC\xE4\xF6\xFC\xDF"},
      {"\xE9\xE8\xE7\xF1\xA3\xB5", "\x82\x8A\x87\xA4\x9C\xE6", "\xE9\xE8\xE7\xF1\xA3\xB5"},
      {"\x80\x9C\x81", "???", "???"},  // euro sign, oe, and an unassigned byte have no OEM form
  };
  for (const auto& [editor, stored, back] : cases) {
    SCOPED_TRACE(editor);
    EXPECT_EQ(ToArchiveName(editor), stored);
    EXPECT_EQ(FromArchiveName(stored), back);
  }
  EXPECT_EQ(OemToAnsi("\xB0\xC9\xDB"), "???") << "box drawing has no ANSI form";
  EXPECT_EQ(FromArchiveName("dir/F\x81r"), "dir\\F\xFCr");
}

TEST(ZipNamesTest, CaseIsIgnoredForLettersOnly) {
  // 0xDF and 0xFF, 0xF7 and 0xD7, and '[' and '{' differ by 0x20, just as 'a' and 'A' do, so
  // folding case by that bit alone would fail these rows.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"Test.ddd", "TEST.DDD", true},
      {"dir\\x", "DIR\\X", true},
      {"\xE4\xF6\xFC", "\xC4\xD6\xDC", true},
      {"\x9A\xFF", "\x8A\x9F", true},
      {"Test.ddd", "Test.dd", false},
      {"\xDF", "\xFF", false},
      {"\xF7", "\xD7", false},
      {"a[", "A{", false},
      {"", "", true},
  };
  for (const auto& [a, b, same] : cases) {
    SCOPED_TRACE(a + " / " + b);
    EXPECT_EQ(SameNameIgnoringCase(a, b), same);
    // Swapped arguments must give the same answer.
    EXPECT_EQ(SameNameIgnoringCase(b, a), same);
  }
}

}  // namespace
}  // namespace kestrel::content
