// The HTML and Markdown writers on small RTF documents, one table of cases
// per writer: each case names the formatting it shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/rtf/rtf_reader.h"
#include "export/html_writer.h"
#include "export/link_target.h"
#include "export/markdown_writer.h"
#include "export/page_document.h"

namespace kestrel::exporting {

namespace rtf = content::rtf;

namespace {

// Stands in for the disk: keeps the picture bytes and hands out predictable addresses. The size is
// taken after the push, so the first picture is number 1.
class TNamedPictures final : public TPictureSink {
 public:
  std::string Save(const rtf::TPicture& picture) override {
    saved.push_back(picture.data);
    return "pictures/" + std::to_string(saved.size()) + PictureExtension(picture);
  }
  std::vector<std::string> saved;
};

// The rtf is only the tail of a document: kHeader opens the outer group and the closing brace at
// the end of each case ends it.
struct TCase {
  const char* what;
  std::string rtf;
  std::string expected;
};

// Colour 0 is the empty entry before the first semicolon, so \cf1 is red and \highlight2 yellow.
// Font 1 is the fixed-pitch one that the Markdown cases expect as code.
constexpr const char* kHeader =
    R"({\rtf1\ansi{\fonttbl{\f1 Courier New;}}{\colortbl;\red255\green0\blue0;\red255\green255\blue0;})";

// A one-pixel PNG's bytes do not matter to the writers: any bytes are a picture.
const std::string kPicture = R"({\pict\pngblip\picw1\pich1\picwgoal200\pichgoal100 89504e47})";

// RTF counts font sizes in half points and lengths in twentieths of a point: \fs36 gives 18pt,
// \li720 gives 36pt, and a picture goal of 200 by 100 gives 10pt by 5pt. In the merged row \clmgf
// starts a cell and \clmrg continues it, so three \cell marks become two td elements. The script
// case needs the x delimiter because its text contains the two characters that end a plain raw
// string.
TEST(HtmlWriterTest, KeepsTheFormattingOfEachRun) {
  const std::vector<TCase> cases = {
      {"plain text is escaped", R"(\pard a<b & "c"\par})", "<p>a&lt;b &amp; &quot;c&quot;</p>\n"},
      {"bold italic underline", R"(\pard {\b\i\ul x}\par})", "<p><b><i><u>x</u></i></b></p>\n"},
      {"font, size, colour, highlight", R"(\pard {\f1\fs36\cf1\highlight2 y}\par})",
       "<p><span style=\"font-family:'Courier "
       "New';font-size:18pt;color:#ff0000;background-color:#ffff00;\">y</span></p>\n"},
      {"alignment and indents", R"(\pard\qc\li720\ri360\fi-360 z\par})",
       "<p style=\"text-align:center;margin-left:36pt;margin-right:18pt;text-indent:-18pt;\">z</p>\n"},
      {"bullets make one list",
       R"(\pard{\*\pn\pnlvlblt}{\pntext *\tab}one\par{\pntext *\tab}two\par\pard after\par})",
       "<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n<p>after</p>\n"},
      {"line break and empty paragraph", R"(\pard a\line b\par\par})", "<p>a<br>b</p>\n<p><br></p>\n"},
      {"a link", R"(\pard {\field{\*\fldinst HYPERLINK "https://example.org/?a=1&b=2"}{\fldrslt go}}\par})",
       "<p><a href=\"https://example.org/?a=1&amp;b=2\">go</a></p>\n"},
      {"a script address is no link",
       R"x(\pard {\field{\*\fldinst HYPERLINK "javascript:alert(1)"}{\fldrslt go}}\par})x", "<p>go</p>\n"},
      {"a picture becomes a file", R"(\pard )" + kPicture + R"(\par})",
       "<p><img src=\"pictures/1.png\" alt=\"\" style=\"width:10pt;height:5pt\"></p>\n"},
      {"a table with a merged cell",
       R"(\trowd\clmgf\cellx1000\clmrg\cellx2000\cellx3000\pard\intbl a\cell\cell b\cell\row})",
       "<table>\n<tr><td colspan=\"2\"><p>a</p>\n</td>"
       "<td><p>b</p>\n</td></tr>\n</table>\n"},
  };
  for (const TCase& c : cases) {
    // A new sink per case restarts the numbering, so the expected address does not depend on the
    // order of the cases.
    TNamedPictures pictures;
    EXPECT_EQ(HtmlBody(rtf::ReadRtf(kHeader + c.rtf), pictures), c.expected) << c.what;
  }
}

// In RTF the first blank after a control word belongs to that word. So the bold run holds one
// leading blank, which must move outside the asterisks to let them open emphasis, and the indented
// case keeps four blanks, enough for a code block if they were written out. Code that contains a
// backtick needs a fence of two, and a number or dash is escaped where it would start a list.
TEST(MarkdownWriterTest, WritesWhatCommonMarkReadsBack) {
  const std::vector<TCase> cases = {
      {"paragraphs are separated by a blank line", R"(\pard one\par two\par})", "one\n\ntwo\n"},
      {"bold and italic, blanks outside the marks", R"(\pard a{\b  bold }{\i it}\par})", "a **bold** *it*\n"},
      {"fixed pitch is code", R"(\pard run {\f1 x`y}\par})", "run ``x`y``\n"},
      {"markup characters are escaped", R"(\pard # not *a* heading [x]\line 1. no list\par})",
       "\\# not \\*a\\* heading \\[x\\]\\\n1\\. no list\n"},
      {"bullets are one list", R"(\pard{\*\pn\pnlvlblt}{\pntext *\tab}one\par{\pntext *\tab}- two\par})",
       "- one\n- \\- two\n"},
      {"a link", R"(\pard {\field{\*\fldinst HYPERLINK "https://example.org/a b"}{\fldrslt go}}\par})",
       "[go](<https://example.org/a b>)\n"},
      {"a picture", R"(\pard )" + kPicture + R"(\par})", "![](<pictures/1.png>)\n"},
      {"leading blanks make no code block", R"(\pard     indented\par})", "indented\n"},
      {"a table", R"(\trowd\cellx1000\cellx2000\pard\intbl a\cell b|c\cell\row})",
       "| a | b\\|c |\n| --- | --- |\n"},
  };
  for (const TCase& c : cases) {
    TNamedPictures pictures;
    EXPECT_EQ(MarkdownText(rtf::ReadRtf(kHeader + c.rtf), pictures), c.expected) << c.what;
  }
}

TEST(PageDocumentTest, PlainPagesBecomeParagraphsAndNothingEscapesTheMarkup) {
  TNamedPictures pictures;
  // The length of 11 is given because the text holds a zero byte, at which a plain literal would
  // end. That byte is dropped from the output, and the CR LF pair makes one paragraph break, not
  // two.
  EXPECT_EQ(HtmlBody(PageDocument(std::string("one\r\ntwo<\0x", 11)), pictures),
            "<p>one</p>\n<p>two&lt;x</p>\n");
  EXPECT_TRUE(IsBlank(PageDocument("")));
  EXPECT_TRUE(IsBlank(PageDocument(" \n\t")));
  EXPECT_FALSE(IsBlank(PageDocument("x")));
}

// Scheme names are matched without regard to case, yet the address comes back as written, as
// MAILTO shows. An address without a scheme is accepted as relative; a drive letter reads like an
// unlisted scheme and is refused. A field other than HYPERLINK or an unclosed quote gives no
// target either.
TEST(LinkTargetTest, OnlyAddressesThatRunNothing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(HYPERLINK "http://a.org")", "http://a.org"},
      {R"(HYPERLINK "MAILTO:me@a.org")", "MAILTO:me@a.org"},
      {R"(HYPERLINK "other.html#x")", "other.html#x"},
      {R"(HYPERLINK "c:\\\\dir\\\\f.txt")", ""},
      {R"(HYPERLINK "JavaScript:x")", ""},
      {R"(HYPERLINK "data:text/html,x")", ""},
      {R"(PAGE)", ""},
      {R"(HYPERLINK "unclosed)", ""},
  };
  for (const auto& [field, expected] : cases) {
    // A missing target is compared as the empty string, which is what the refused cases list.
    EXPECT_EQ(LinkTarget("{\\*\\fldinst " + field + "}").value_or(""), expected) << field;
  }
}

}  // namespace
}  // namespace kestrel::exporting
