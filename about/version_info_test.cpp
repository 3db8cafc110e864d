/*
 * Checks the text functions against small tables of cases, then reads the build's own version
 * information back through them. Results are compared as std::string, where an empty QString and a
 * missing one look the same.
 */
#include "about/version_info.h"

#include <gtest/gtest.h>

namespace kestrel::about {
namespace {

TEST(FileVersionText, FourPartsHighHalfFirst) {
  // The last row puts the largest part, 65535, at both ends: it must come out unsigned and must
  // not spill into the zero beside it.
  const struct {
    std::uint32_t ms;
    std::uint32_t ls;
    const char* shown;
  } kCases[] = {
      {0x00010002, 0x00030004, "1.2.3.4"},
      {0x00000005, 0x00020000, "0.5.2.0"},
      {0xFFFF0000, 0x0000FFFF, "65535.0.0.65535"},
  };
  for (const auto& c : kCases) {
    TVersionInfo info;
    info.file_version_ms = c.ms;
    info.file_version_ls = c.ls;
    EXPECT_EQ(FileVersionText(info).toStdString(), c.shown);
  }
  EXPECT_EQ(FileVersionText(std::nullopt).toStdString(), "");
}

// The expected digits are lower case and padded to four per number: 0x4E4 becomes "04e4". The last
// two cases show that a zero language and a zero code page are replaced independently.
TEST(StringKey, LanguageAndCodePageAsEightHexDigits) {
  EXPECT_EQ(StringKey(0x0409, 0x04E4, "LegalCopyright").toStdString(),
            "\\StringFileInfo\\040904e4\\LegalCopyright");
  EXPECT_EQ(StringKey(0x0407, 0x04B0, "X").toStdString(), "\\StringFileInfo\\040704b0\\X");
  // 0 stands for US English and the Western code page.
  EXPECT_EQ(StringKey(0, 0, "X").toStdString(), "\\StringFileInfo\\040904e4\\X");
  EXPECT_EQ(StringKey(0x0407, 0, "X").toStdString(), "\\StringFileInfo\\040704e4\\X");
}

// The rows cover the choice of key and the comparison. With translations 0407 and 0409 the German
// string wins because its pair comes first. A lone 0407 pair does not fall back to the 0409 table,
// so its result is empty.
TEST(CopyrightText, FromTheFirstTranslationsStringTable) {
  const struct {
    const char* what;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
    std::map<QString, QString> strings;
    const char* shown;
  } kCases[] = {
      {"first translation",
       {{0x0407, 0x04E4}, {0x0409, 0x04E4}},
       {{"\\StringFileInfo\\040704E4\\LegalCopyright", "German"},
        {"\\StringFileInfo\\040904E4\\LegalCopyright", "English"}},
       "German"},
      {"key letter case differs from the lookup's",
       {{0x0409, 0x04E4}},
       {{"\\StringFileInfo\\040904E4\\LegalCopyright", "(C) Tarn"}},
       "(C) Tarn"},
      {"no translation table", {}, {{"\\StringFileInfo\\040904E4\\LegalCopyright", "(C) Tarn"}}, "(C) Tarn"},
      {"zero language and code page",
       {{0, 0}},
       {{"\\StringFileInfo\\040904e4\\LegalCopyright", "(C) Tarn"}},
       "(C) Tarn"},
      {"only under another translation",
       {{0x0407, 0x04E4}},
       {{"\\StringFileInfo\\040904E4\\LegalCopyright", "(C) Tarn"}},
       ""},
      {"another string only", {{0x0409, 0x04E4}}, {{"\\StringFileInfo\\040904E4\\CompanyName", "Tarn"}}, ""},
  };
  for (const auto& c : kCases) {
    TVersionInfo info;
    info.translations = c.translations;
    info.strings = c.strings;
    EXPECT_EQ(CopyrightText(info).toStdString(), c.shown) << c.what;
  }
  EXPECT_EQ(CopyrightText(std::nullopt).toStdString(), "");
}

// Goes through the two readers instead of the raw fields, so that packing and unpacking, and
// storing and lookup, have to agree.
TEST(CompiledVersionInfo, TheBuildsVersionAndCopyright) {
  const TVersionInfo info = CompiledVersionInfo();
  EXPECT_EQ(FileVersionText(info).toStdString(), KESTREL_EXPECTED_FILE_VERSION);
  EXPECT_EQ(CopyrightText(info).toStdString(), KESTREL_EXPECTED_COPYRIGHT);
}

}  // namespace
}  // namespace kestrel::about
