/*
 * Pins down the names that SafeFileStem and TNameClaims give for awkward captions: path parts,
 * control characters, reserved names, long texts and repeats.
 */
#include "export/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::exporting {
namespace {

// In "../../etc/passwd" the slashes become "_" first, giving ".._.._etc_passwd"; trimming then
// removes only the leading dots. The caption with a NUL needs its length of 3, or it would end
// after "a".
TEST(SafeFileStemTest, HostileCaptionsBecomePlainNamesInTheirFolder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Plain caption", "Plain caption"},
      {"Gr\xc3\xbcne B\xc3\xa4ume", "Gr\xc3\xbcne B\xc3\xa4ume"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"..", "untitled"},
      {".hidden", "hidden"},
      {"/", "_"},
      {std::string("a\0b", 3), "a_b"},
      {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
      {"  spaced out.  ", "spaced out"},
      {"", "untitled"},
      {"CON", "_CON"},
      {"lpt1.txt", "_lpt1.txt"},
      {"COM10", "COM10"},
  };
  for (const auto& [caption, stem] : cases) EXPECT_EQ(SafeFileStem(caption), stem) << caption;
}

TEST(SafeFileStemTest, ALongCaptionIsCutAtACharacter) {
  std::string caption;
  for (int i = 0; i < 200; ++i) caption += "\xc3\xa4";  // two bytes each
  const std::string stem = SafeFileStem("a" + caption);
  EXPECT_LE(stem.size(), kMaxStemBytes);
  // 1 + 59 * 2 is 119 bytes; the next character would end at byte 121, past the limit of 120.
  EXPECT_EQ(stem.size(), kMaxStemBytes - 1);  // 'a' and 59 whole characters
  EXPECT_EQ(SafeFileStem(std::string(10000, 'x')).size(), kMaxStemBytes);
}

TEST(NameClaimsTest, NoTwoTopicsOfAFolderShareANameInAnyLetterCase) {
  TNameClaims claims(".md");
  // The order of the rows matters, since they share one set of claims: "notes (2)" is taken by the
  // second row, so the fourth gets a further number.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Notes", "Notes"},
      {"notes", "notes (2)"},
      {"NOTES", "NOTES (3)"},
      {"notes (2)", "notes (2) (2)"},
      {"a/b", "a_b"},
      {"a:b", "a_b (2)"},
      {"x", "x"},
      {"x.md", "x.md (2)"},
      {"", "untitled"},
      {"..", "untitled (2)"},
  };
  for (const auto& [caption, name] : cases) EXPECT_EQ(claims.Claim(caption), name) << caption;
}

}  // namespace
}  // namespace kestrel::exporting
