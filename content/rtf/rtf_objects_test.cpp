// Pictures, tables, fields and groups the model does not understand survive
// reading and writing: in documents LibreOffice and the Windows control
// wrote (fixtures/), and against streams made to exhaust memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "content/rtf/plain_text.h"
#include "content/rtf/rtf_error.h"
#include "content/rtf/rtf_reader.h"
#include "content/rtf/rtf_test_support.h"
#include "content/rtf/rtf_writer.h"

namespace kestrel::content::rtf {
namespace {

std::string Fixture(const std::string& name) {
  const char* source = std::getenv("KESTREL_SOURCE_DIR");
  std::ifstream file(std::string(source != nullptr ? source : ".") + "/content/rtf/fixtures/" + name,
                     std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  EXPECT_FALSE(bytes.str().empty()) << name;
  return bytes.str();
}

std::vector<const TRun*> Objects(const TParagraph& paragraph) {
  std::vector<const TRun*> objects;
  for (const TRun& run : paragraph.runs) {
    if (run.picture || run.kept) objects.push_back(&run);
  }
  return objects;
}

// Reading what was written gives the same model, and writing that again the
// same bytes. A document without a font table gets one written: `exact`
// says it has one.
void ExpectStable(const TDocument& document, bool exact = true) {
  const TDocument settled = ReadRtf(WriteRtf(document));
  if (exact) {
    EXPECT_EQ(settled, document);
  }
  EXPECT_EQ(PlainText(settled), PlainText(document));
  const std::string written = WriteRtf(settled);
  EXPECT_EQ(ReadRtf(written), settled);
  EXPECT_EQ(WriteRtf(ReadRtf(written)), written);
}

// The width and height in a PNG's header.
std::pair<int, int> PngSize(const std::string& png) {
  auto number = [&png](size_t at) {
    return static_cast<uint8_t>(png.at(at)) << 24 | static_cast<uint8_t>(png.at(at + 1)) << 16 |
           static_cast<uint8_t>(png.at(at + 2)) << 8 | static_cast<uint8_t>(png.at(at + 3));
  };
  return {number(16), number(20)};
}

TEST(RtfObjectsTest, LibreOfficeDocumentKeepsPicturesTableAndLink) {
  std::vector<std::string> notices;
  const TDocument document = ReadRtf(Fixture("libreoffice_rich.rtf"), &notices);
  EXPECT_TRUE(notices.empty());
  ASSERT_EQ(document.paragraphs.size(), 4u);

  // LibreOffice writes its pictures as drawings, the JPEG turned into PNG;
  // the drawing's extent is the picture's size.
  const std::vector<const TRun*> pictures = Objects(document.paragraphs[1]);
  ASSERT_EQ(pictures.size(), 2u);
  ASSERT_TRUE(pictures[0]->picture && pictures[1]->picture);
  EXPECT_EQ(pictures[0]->picture->kind, TPictureKind::kPng);
  // LibreOffice writes the PNG anew; the Qt tests compare its pixels.
  EXPECT_TRUE(pictures[0]->picture->data.starts_with("\x89PNG"));
  EXPECT_EQ(PngSize(pictures[0]->picture->data), std::make_pair(40, 24));
  EXPECT_EQ(pictures[0]->picture->goal_width, 1132);
  EXPECT_EQ(pictures[0]->picture->goal_height, 679);
  EXPECT_EQ(PngSize(pictures[1]->picture->data), std::make_pair(32, 32));
  EXPECT_EQ(PlainText(TDocument{{document.paragraphs[1]}}), "A PNG:  and a JPEG:  end.");

  const std::vector<TRow>& rows = document.paragraphs[2].table;
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].cells.size(), 3u);
  ASSERT_EQ(rows[1].cells.size(), 2u);
  EXPECT_EQ(rows[0].cells[0].right_edge, 1706);
  EXPECT_EQ(rows[0].cells[1].right_edge, 4534);
  EXPECT_EQ(rows[1].cells[0].right_edge, 4534);  // two columns wide
  EXPECT_EQ(rows[0].cells[2].vertical, TMerge::kFirst);
  EXPECT_EQ(rows[1].cells[1].vertical, TMerge::kContinued);
  const TParagraph& head = rows[0].cells[0].paragraphs.at(0);
  ASSERT_EQ(head.runs.size(), 2u);
  EXPECT_EQ(head.runs[0].text, "Bold");
  EXPECT_TRUE(head.runs[0].format.bold);
  EXPECT_FALSE(head.runs[1].format.bold);
  const TRun& red = rows[0].cells[1].paragraphs.at(0).runs.at(0);
  EXPECT_TRUE(red.format.italic);
  EXPECT_EQ(red.format.color, (TColor{192, 0, 0}));
  ASSERT_EQ(rows[1].cells[0].paragraphs.size(), 2u);
  EXPECT_EQ(rows[1].cells[0].paragraphs[1].runs.at(0).text, "second paragraph");
  // Borders and padding stay; colour references do not, as the colours are
  // numbered anew.
  EXPECT_NE(rows[0].cells[0].properties.find("\\clbrdrt\\brdrs\\brdrw10"), std::string::npos);
  EXPECT_EQ(rows[0].cells[0].properties.find("brdrcf"), std::string::npos);

  const TRun& link = document.paragraphs[3].runs.at(1);
  EXPECT_EQ(link.text, "Example page");
  EXPECT_EQ(link.format.field, "{\\*\\fldinst HYPERLINK \"https://example.org/page\" }");
  EXPECT_TRUE(document.paragraphs[3].runs.at(0).format.field.empty());

  ExpectStable(document);
}

TEST(RtfObjectsTest, WindowsControlDocumentKeepsEveryGroupByteForByte) {
  const std::string stream = Fixture("windows_control_objects.rtf");
  const TDocument document = ReadRtf(stream);
  ASSERT_EQ(document.paragraphs.size(), 3u);
  const std::vector<const TRun*> first = Objects(document.paragraphs[0]);
  ASSERT_EQ(first.size(), 2u);  // the metafile beside the JPEG is the same picture
  ASSERT_TRUE(first[0]->picture);
  EXPECT_EQ(first[0]->picture->kind, TPictureKind::kJpeg);
  EXPECT_EQ(first[0]->picture->data, Fixture("picture.jpg"));
  EXPECT_EQ(first[0]->picture->scale_x, 50);
  EXPECT_EQ(first[1]->picture->data, Fixture("picture.png"));

  const std::string written = WriteRtf(document);
  EXPECT_NE(written.find("{\\pict\\jpegblip\\picw32\\pich32\\picwgoal480\\pichgoal480\\picscalex50"),
            std::string::npos);
  const std::vector<const TRun*> kept = Objects(document.paragraphs[1]);
  ASSERT_EQ(kept.size(), 2u);
  for (const TRun* run : kept) {
    ASSERT_TRUE(run->kept);
    EXPECT_TRUE(run->kept->rtf.starts_with("{\\") && run->kept->rtf.ends_with("}"));
    EXPECT_NE(stream.find(run->kept->rtf), std::string::npos);
    EXPECT_NE(written.find(run->kept->rtf), std::string::npos);
  }
  EXPECT_EQ(kept[0]->kept->width, 567);
  EXPECT_EQ(kept[1]->kept->description, "embedded object");
  EXPECT_EQ(kept[1]->kept->width, 1200);
  EXPECT_EQ(kept[1]->kept->height, 600);

  for (const char* group : {"{\\*\\bkmkstart here}", "{\\*\\bkmkend here}",
                            "{\\field{\\*\\fldinst{HYPERLINK \"mailto:someone@example.org\"}}{\\fldrslt"}) {
    EXPECT_NE(written.find(group), std::string::npos) << group;
  }
  EXPECT_EQ(PlainText(document), PlainText(stream));
  EXPECT_EQ(PlainText(document),
            "A JPEG:  and a PNG: \nA metafile:  and an object: .\n"
            "A bookmark here and a link write to us.");
  ExpectStable(document);
}

TEST(RtfObjectsTest, TablesAsWrittenAndAsFound) {
  struct TCase {
    const char* name;
    const char* rtf;
    std::vector<std::vector<std::string>> cells;  // per row, the text of each cell
  };
  const TCase cases[] = {
      {"Plain",
       "{\\rtf1\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row\\pard after\\par}",
       {{"a", "b"}}},
      {"RowDefinitionRepeatedAtTheEnd",
       "{\\rtf1\\pard\\intbl a\\cell b\\cell{\\trowd\\cellx1000\\cellx2000\\row}\\pard after\\par}",
       {{"a", "b"}}},
      {"MoreCellsThanDefinitions",
       "{\\rtf1\\trowd\\cellx1000\\pard\\intbl a\\cell b\\cell\\row\\pard x\\par}",
       {{"a", "b"}}},
      {"NoRowEndBeforeTheDocumentEnds", "{\\rtf1\\trowd\\cellx1000\\pard\\intbl a\\cell b}", {{"a", "b"}}},
      {"NestedCellsBecomeParagraphs",
       "{\\rtf1\\trowd\\cellx1000\\pard\\intbl x\\nestcell "
       "y\\nestcell{\\*\\nesttableprops\\nestrow}\\cell\\row"
       "\\pard z\\par}",
       {{"x\ny\n"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> notices;
    const TDocument document = ReadRtf(c.rtf, &notices);
    ASSERT_FALSE(document.paragraphs.empty());
    const std::vector<TRow>& rows = document.paragraphs[0].table;
    ASSERT_EQ(rows.size(), c.cells.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r].cells.size(), c.cells[r].size());
      for (size_t i = 0; i < rows[r].cells.size(); ++i) {
        EXPECT_EQ(PlainText(TDocument{rows[r].cells[i].paragraphs}), c.cells[r][i]);
        if (i > 0) {
          EXPECT_GT(rows[r].cells[i].right_edge, rows[r].cells[i - 1].right_edge);
        }
      }
    }
    EXPECT_EQ(PlainText(document), PlainText(std::string_view(c.rtf)));
    EXPECT_EQ(notices.empty(), std::string(c.name) != "NestedCellsBecomeParagraphs");
    ExpectStable(document, false);
  }
}

TEST(RtfObjectsTest, GroupsLeftOpenAtTheEndAreKeptClosed) {
  const TDocument document = ReadRtf("{\\rtf1\\pard a{\\*\\unknown{\\x y\\");
  const TRun& kept = document.paragraphs.at(0).runs.at(1);
  ASSERT_TRUE(kept.kept);
  EXPECT_EQ(kept.kept->rtf, "{\\*\\unknown{\\x y}}");
  ExpectStable(document, false);
}

TEST(RtfObjectsTest, WhatCannotBeKeptIsSaidOnce) {
  std::vector<std::string> notices;
  const TDocument document =
      ReadRtf("{\\rtf1{\\header one}{\\footer two}{\\headerf three}\\pard text\\par}", &notices);
  EXPECT_EQ(notices, (std::vector<std::string>{"headers and footers are not kept"}));
  EXPECT_EQ(PlainText(document), "text");
}

TEST(RtfObjectsTest, HostilePicturesAreRefusedOrKeptWithoutExhaustingMemory) {
  // Claimed sizes are numbers, not allocations.
  const TDocument claimed =
      ReadRtf("{\\rtf1{\\pict\\pngblip\\picw2147483647\\pich2147483647\\picwgoal-5\\picscalex0 0102}\\par}");
  const TPicture& picture = *claimed.paragraphs.at(0).runs.at(0).picture;
  EXPECT_EQ(picture.width, kMaxPictureTwips);
  EXPECT_EQ(picture.goal_width, 0);
  EXPECT_EQ(picture.scale_x, 1);
  EXPECT_EQ(picture.data, "\x01\x02");

  // An odd digit at the end and blanks between digits are not data.
  EXPECT_EQ(ReadRtf("{\\rtf1{\\pict\\jpegblip ff d\r\n8 f}}").paragraphs.at(0).runs.at(0).picture->data,
            "\xff\xd8");

  // Data beyond the limit make the stream unreadable rather than be cut. In
  // hex they cannot pass it within the stream's limit; binary, they can.
  auto binary = [](size_t size) {
    return "{\\rtf1{\\pict\\pngblip\\bin" + std::to_string(size) + " " + std::string(size, '\xff') + "}}";
  };
  EXPECT_EQ(ReadRtf(binary(kMaxPictureBytes)).paragraphs.at(0).runs.at(0).picture->data.size(),
            kMaxPictureBytes);
  EXPECT_THROW(ReadRtf(binary(kMaxPictureBytes + 1)), ERtfError);
  const std::string hex(kMaxStreamBytes - 30, 'a');
  EXPECT_EQ(ReadRtf("{\\rtf1{\\pict\\pngblip " + hex + "}}").paragraphs.at(0).runs.at(0).picture->data.size(),
            hex.size() / 2);
  // A \bin picture claiming more than the stream holds.
  EXPECT_THROW(ReadRtf("{\\rtf1{\\pict\\pngblip\\bin1000000 abc}}"), ERtfError);

  // Without data or of an unknown kind, a picture is kept as it was read.
  for (const char* rtf : {"{\\rtf1{\\pict\\pngblip\\picwgoal100\\pichgoal100}}", "{\\rtf1{\\pict 0102}}",
                          "{\\rtf1{\\pict\\pngblip{\\pict\\jpegblip 01}02}}"}) {
    SCOPED_TRACE(rtf);
    const TDocument document = ReadRtf(rtf);
    ASSERT_EQ(document.paragraphs.at(0).runs.size(), 1u);
    ExpectStable(document, false);
  }
}

}  // namespace
}  // namespace kestrel::content::rtf
