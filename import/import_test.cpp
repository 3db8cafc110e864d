/*
 * Tests the import of Markdown folders and CherryTree documents, from source text to RTF pages and
 * on to the records of a topic table. Pages are mostly written as RTF and read back before they
 * are checked, so the assertions concern what survives the round trip. Small helpers turn topic
 * trees, pages and refusals into strings or run lists that can be compared. Sample inputs come
 * from the source tree; the rest is made in temporary folders, including sparse files that have a
 * size but hardly any content.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "content/rtf/rtf_reader.h"
#include "content/rtf/rtf_writer.h"
#include "engine/access/file_session.h"
#include "engine/testing/engine_table_fixture.h"
#include "engine/testing/temp_dir.h"
#include "import/cherry_document.h"
#include "import/cherry_rich_text.h"
#include "import/markdown_folder.h"
#include "import/markdown_page.h"
#include "import/page_limits.h"
#include "import/topic_writer.h"
#include "schema/topic_tree_reading.h"
#include "schema/tutor_content.h"

namespace kestrel::import {

namespace rtf = content::rtf;

namespace {

namespace fs = std::filesystem;

using testing::TTempDir;

// Without KESTREL_SOURCE_DIR the path is relative to the working directory, so the tests then have
// to start at the top of the source tree.
std::string Fixture(const std::string& name) {
  const char* source = std::getenv("KESTREL_SOURCE_DIR");
  return std::string(source ? source : ".") + "/import/fixtures/" + name;
}

// A file that cannot be opened gives an empty string and no failure here; the test shows it later.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // importer opens the file.
  std::ofstream(path, std::ios::binary) << text;
}

// The tree as indented captions, a line each.
void Outline(const std::vector<TImportedTopic>& topics, std::string& out, int depth = 0) {
  for (const TImportedTopic& topic : topics) {
    out += std::string(2 * static_cast<size_t>(depth), ' ') + topic.caption + "\n";
    Outline(topic.children, out, depth + 1);
  }
}
// Two spaces a level make both order and nesting visible in one string comparison.
std::string Outline(const std::vector<TImportedTopic>& topics) {
  std::string out;
  Outline(topics, out);
  return out;
}

// The runs of a page as the editor reads it back.
std::vector<rtf::TRun> Runs(const std::string& page) {
  std::vector<rtf::TRun> runs;
  // Binding the loop to a member of the returned document keeps that temporary alive until the
  // loop ends. Paragraph borders are dropped and table cells are not entered, so tests on those
  // read the document itself.
  for (const rtf::TParagraph& paragraph : rtf::ReadRtf(page).paragraphs) {
    runs.insert(runs.end(), paragraph.runs.begin(), paragraph.runs.end());
  }
  return runs;
}
// Gives the first run that contains the text, as a pointer into the caller's vector. With a
// temporary vector the result can only be compared with null, not read.
const rtf::TRun* RunWith(const std::vector<rtf::TRun>& runs, const std::string& text) {
  for (const rtf::TRun& run : runs) {
    if (run.text.find(text) != std::string::npos) return &run;
  }
  return nullptr;
}

// Returns void because ASSERT macros leave the function with a plain return. A failure here ends
// only this helper; the calling test goes on.
void MakeDatabase(const fs::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The message is copied before sqlite3_free releases it, and the database is closed before the
  // assertion can leave the function.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(result, SQLITE_OK) << message;
}

// ---- Markdown

TEST(MarkdownPage, MapsEachConstructToItsFormat) {
  // Each case names one run by a piece of its text and a condition on that run's format. Sizes are
  // in half points, so 36 stands for 18 points.
  struct TCase {
    const char* markdown;
    const char* text;  // a run holding this text is checked
    std::function<bool(const rtf::TRun&)> holds;
  };
  const TCase cases[] = {
      {"# Top", "Top", [](const rtf::TRun& r) { return r.format.bold && r.format.half_points == 36; }},
      {"### Third", "Third", [](const rtf::TRun& r) { return r.format.bold && r.format.half_points == 28; }},
      {"a *soft* b", "soft", [](const rtf::TRun& r) { return r.format.italic && !r.format.bold; }},
      {"a __hard__ b", "hard", [](const rtf::TRun& r) { return r.format.bold && !r.format.italic; }},
      {"***both***", "both", [](const rtf::TRun& r) { return r.format.bold && r.format.italic; }},
      {"run `x = 1` now", "x = 1", [](const rtf::TRun& r) { return r.format.font_name == "Courier New"; }},
      {"run `x` now", "now", [](const rtf::TRun& r) { return r.format.font_name == "Arial"; }},
      {"[home](<https://example.org/?q=\"a b\">)", "home",
       [](const rtf::TRun& r) { return r.format.field.find("HYPERLINK \"https://example.org/?q=%22a b%22\"") !=
                                       std::string::npos; }},
      {"```\nint f();\n```", "int f();", [](const rtf::TRun& r) { return r.format.font_name == "Courier New"; }},
      {"---\ntitle: x\n---\nbody", "body", [](const rtf::TRun& r) { return r.text == "body"; }},
  };
  for (const TCase& c : cases) {
    TImportReport report;
    // The checks see the page after writing and reading, so a format that the writer or the reader
    // drops fails its case as well.
    const std::vector<rtf::TRun> runs = Runs(rtf::WriteRtf(MarkdownDocument(c.markdown, "page", report)));
    const rtf::TRun* run = RunWith(runs, c.text);
    ASSERT_NE(run, nullptr) << c.markdown;
    EXPECT_TRUE(c.holds(*run)) << c.markdown;
  }
}

TEST(MarkdownPage, ListsAndQuotesAreIndentedParagraphs) {
  TImportReport report;
  const rtf::TDocument page = rtf::ReadRtf(rtf::WriteRtf(MarkdownDocument(
      "- one\n  - inner\n\n3. three\n4. four\n\n> said\n\ntext ![pic](p.png)\n", "page", report)));
  // The six paragraphs are two bullets, two numbered items, the quote and the last line; blank
  // lines in the source add none.
  ASSERT_EQ(page.paragraphs.size(), 6u);
  EXPECT_TRUE(page.paragraphs[0].bullet);
  EXPECT_EQ(page.paragraphs[0].left_indent, 360);
  EXPECT_TRUE(page.paragraphs[1].bullet);
  // Two levels at 360 twips each give 720. The quote further down takes a single step.
  EXPECT_EQ(page.paragraphs[1].left_indent, 720);
  EXPECT_FALSE(page.paragraphs[2].bullet);
  // Numbered items are no bullets: the number is part of the text, and it starts at 3 as written.
  EXPECT_EQ(page.paragraphs[2].runs.at(0).text, "3. three");
  EXPECT_EQ(page.paragraphs[3].runs.at(0).text, "4. four");
  EXPECT_EQ(page.paragraphs[4].left_indent, 360);
  // The document is converted without a folder to look in, so the picture stays behind as its
  // description and address.
  EXPECT_EQ(page.paragraphs[5].runs.at(0).text, "text [picture: pic] (p.png)");
  EXPECT_EQ(report.Lines(), std::vector<std::string>{"page: picture kept as its address"});
}

TEST(MarkdownFolder, FoldersBecomeTopicsFilesTheirPages) {
  TImportReport report;
  const std::vector<TImportedTopic> topics = ReadMarkdownFolder(Fixture("notes"), report);
  // "inbox" comes before "Projects", whereas comparing bytes would put the capital letter first.
  EXPECT_EQ(Outline(topics), "inbox\nProjects\n  Kestrel\n    Log\n    Plan\n");
  // "Projects" is both a folder and Projects.md: one topic with the page.
  EXPECT_NE(RunWith(Runs(topics[1].tutor_rtf), "Things I "), nullptr);
  // Kestrel has two children but no page of its own, so its text stays empty.
  EXPECT_TRUE(topics[1].children[0].tutor_rtf.empty());
  EXPECT_EQ(report.Lines(), (std::vector<std::string>{"Projects/Kestrel/Plan.md: picture kept as its address",
                                                      "Projects/picture.png: left out: neither Markdown (.md) "
                                                      "nor text (.txt)"}));
}

TEST(MarkdownFolder, PicturesBesideThePagesBecomePicturesNeverFromOutsideTheFolder) {
  TTempDir dir;
  const std::string png = DecodeBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAADUlEQVR4nGP4zwAE/wEHAAH/4iOeWQAAAABJRU5ErkJggg==");
  // A frame header (SOF0) of 3 by 2 pixels is all the size is read from.
  const std::string jpeg("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x02\x00\x03\x03", 12);
  WriteText(dir.File("notes/pics/dot one.png"), png);
  WriteText(dir.File("notes/pics/photo.jpg"), jpeg);
  WriteText(dir.File("notes/pics/unused.png"), png);
  WriteText(dir.File("outside.png"), png);
  // The four links cover a file name with an encoded space, a JPEG, a path that leaves the folder
  // and a web address. Only the first two may become pictures.
  WriteText(dir.File("notes/page.md"),
            "![a](pics/dot%20one.png) ![b](pics/photo.jpg) ![c](../outside.png) ![d](https://x.org/p.png)\n");
  TImportReport report;
  const std::vector<TImportedTopic> topics = ReadMarkdownFolder(dir.File("notes"), report);
  EXPECT_EQ(Outline(topics), "page\n") << "a folder of pictures alone is no topic";
  const std::vector<rtf::TRun> runs = Runs(topics[0].tutor_rtf);
  // The space between the two pictures is a run of its own, which puts them at 0 and 2.
  ASSERT_GE(runs.size(), 4u);
  ASSERT_TRUE(runs[0].picture);
  EXPECT_EQ(runs[0].picture->kind, rtf::TPictureKind::kPng);
  EXPECT_EQ(runs[0].picture->data, png);
  ASSERT_TRUE(runs[2].picture);
  EXPECT_EQ(runs[2].picture->kind, rtf::TPictureKind::kJpeg);
  EXPECT_EQ(runs[2].picture->width, 3);
  // The height of 2 pixels at 15 twips each gives 30.
  EXPECT_EQ(runs[2].picture->goal_height, 30);
  // The preceding space and both addresses share one format, so they read back as a single run.
  EXPECT_EQ(runs[3].text, " [picture: c] (../outside.png) [picture: d] (https://x.org/p.png)");
  // Equal notes on one page are merged with a count. A picture is listed as left out only when no
  // page shows it, so the two that were used do not appear.
  EXPECT_EQ(report.Lines(), (std::vector<std::string>{"page.md: picture kept as its address (2 times)",
                                                      "pics/unused.png: left out: neither Markdown (.md) nor "
                                                      "text (.txt)"}));
}

TEST(MarkdownFolder, RefusesWhatItCannotTakeWithAClearMessage) {
  TTempDir dir;
  // A 1 GB page, sparse: the size is checked before a byte is read.
  WriteText(dir.File("big/huge.md"), "");
  fs::resize_file(dir.File("big/huge.md"), uintmax_t{1} << 30);
  WriteText(dir.File("big/small.md"), "fine");
  TImportReport report;
  const std::vector<TImportedTopic> topics = ReadMarkdownFolder(dir.File("big"), report);
  // An oversized page costs only that page; its neighbour is still imported.
  EXPECT_EQ(Outline(topics), "small\n");
  ASSERT_EQ(report.Lines().size(), 1u);
  EXPECT_EQ(report.Lines()[0], "huge.md: left out: 1073741824 bytes, more than the 8 MB a page file may have");

  std::string deep = dir.File("deep");
  // The loop runs from 0 to kMaxTreeDepth + 1 inclusive, which makes 102 nested folders for a
  // limit of 100.
  for (size_t i = 0; i <= kMaxTreeDepth + 1; ++i) deep += "/d";
  fs::create_directories(deep);
  TImportReport deep_report;
  // The inner handler checks the message and throws again, so EXPECT_THROW can still check the
  // type.
  EXPECT_THROW(
      {
        try {
          ReadMarkdownFolder(dir.File("deep"), deep_report);
        } catch (const EImportError& error) {
          EXPECT_NE(std::string(error.what()).find("nested deeper than 100 levels"), std::string::npos);
          throw;
        }
      },
      EImportError);
  // A missing folder is an error, not an empty result.
  EXPECT_THROW(ReadMarkdownFolder(dir.File("missing"), deep_report), EImportError);
}

// ---- CherryTree

TEST(CherryTree, RichTextSpansMapToRtfFormats) {
  // Each case puts one attribute on the span "span" and states what its run has to look like after
  // the round trip.
  struct TCase {
    std::vector<std::pair<std::string, std::string>> attributes;
    std::function<bool(const rtf::TRun&)> holds;
  };
  // Colours come with two or four digits a channel: in "#ffff80800000" the channel 8080 has to
  // come out as 128. The sizes are again half points, 36 for "h1" and 18 for "small".
  const TCase cases[] = {
      {{{"weight", "heavy"}}, [](const rtf::TRun& r) { return r.format.bold; }},
      {{{"style", "italic"}}, [](const rtf::TRun& r) { return r.format.italic; }},
      {{{"underline", "single"}}, [](const rtf::TRun& r) { return r.format.underline; }},
      {{{"scale", "h1"}}, [](const rtf::TRun& r) { return r.format.half_points == 36; }},
      {{{"scale", "small"}}, [](const rtf::TRun& r) { return r.format.half_points == 18; }},
      {{{"family", "monospace"}}, [](const rtf::TRun& r) { return r.format.font_name == "Courier New"; }},
      {{{"foreground", "#ffff80800000"}},
       [](const rtf::TRun& r) { return r.format.color == rtf::TColor{255, 128, 0}; }},
      {{{"background", "#00ff7f"}}, [](const rtf::TRun& r) { return r.format.highlight == rtf::TColor{0, 255, 127}; }},
      {{{"link", "webs https://example.org/"}},
       [](const rtf::TRun& r) { return r.format.field.find("\"https://example.org/\"") != std::string::npos; }},
      // "/tmp/a b" in base64.
      {{{"link", "file L3RtcC9hIGI="}},
       [](const rtf::TRun& r) { return r.format.field.find("\"file:///tmp/a b\"") != std::string::npos; }},
  };
  for (const TCase& c : cases) {
    TImportReport report;
    // The plain span in front shows that the attribute starts with its own span: "before " must
    // not turn bold with it.
    const rtf::TDocument page = CherryRichTextDocument({{"before ", {}}, {"span", c.attributes}}, {}, "n", report);
    const std::vector<rtf::TRun> runs = Runs(rtf::WriteRtf(page));
    const rtf::TRun* run = RunWith(runs, "span");
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(c.holds(*run)) << c.attributes[0].first << "=" << c.attributes[0].second;
    // These attributes all have a counterpart on the page, so none may leave a note in the report.
    EXPECT_TRUE(report.Lines().empty()) << c.attributes[0].first;
    EXPECT_FALSE(RunWith(runs, "before")->format.bold);
  }
}

TEST(CherryTree, JustificationAndLossesAreReported) {
  TImportReport report;
  // The line feeds sit in the spans around "mid": the first ends before the centred span begins
  // and the last begins by ending it. So only the second paragraph may be centred.
  const rtf::TDocument page = rtf::ReadRtf(rtf::WriteRtf(CherryRichTextDocument(
      {{"left\n", {}}, {"mid", {{"justification", "center"}}}, {"\nx", {{"strikethrough", "true"}}},
       {"y", {{"link", "node 7"}}}, {"z", {{"scale", "sup"}}}},
      {}, "Top/Node", report)));
  ASSERT_EQ(page.paragraphs.size(), 3u);
  EXPECT_EQ(page.paragraphs[0].alignment, rtf::TAlignment::kLeft);
  EXPECT_EQ(page.paragraphs[1].alignment, rtf::TAlignment::kCenter);
  EXPECT_EQ(page.paragraphs[2].runs.at(0).text, "x");
  EXPECT_TRUE(page.paragraphs[2].runs.at(0).format.strike);
  // A link to a node and a raised position leave no trace in the format, so "y" and "z" end up
  // alike and join into one run.
  EXPECT_EQ(page.paragraphs[2].runs.at(1).text, "yz");
  EXPECT_FALSE(page.paragraphs[2].runs.at(1).format.strike);
  EXPECT_EQ(report.Lines(), (std::vector<std::string>{"Top/Node: link to another node kept as its text",
                                                      "Top/Node: raised or lowered text kept as normal text"}));
}

TEST(CherryTree, XmlDocumentGivesTheTreeTextAndObjects) {
  TImportReport report;
  const std::vector<TImportedTopic> topics = ReadCherryTreeDocument(Fixture("sample.ctd"), report);
  EXPECT_EQ(Outline(topics), "Formatting\n  Objects\nCode\nPlain\n");
  // Nested topics count too: three at the top and one below.
  EXPECT_EQ(report.topics_read, 4u);
  // The objects between A, B and C, in their places: A, picture, B, table, code box, C.
  const rtf::TDocument objects = rtf::ReadRtf(topics[0].children[0].tutor_rtf);
  // An empty paragraph keeps the table and the code box apart.
  ASSERT_EQ(objects.paragraphs.size(), 5u);
  // The picture splits the text at its offset, which gives "A", the picture and "B".
  ASSERT_EQ(objects.paragraphs[0].runs.size(), 3u);
  EXPECT_EQ(objects.paragraphs[0].runs[0].text, "A");
  ASSERT_TRUE(objects.paragraphs[0].runs[1].picture);
  EXPECT_EQ(objects.paragraphs[0].runs[1].picture->width, 2);
  EXPECT_EQ(objects.paragraphs[0].runs[2].text, "B");
  ASSERT_EQ(objects.paragraphs[1].table.size(), 2u);
  EXPECT_EQ(objects.paragraphs[1].table[1].cells[1].paragraphs[0].runs[0].text, "b");
  EXPECT_TRUE(objects.paragraphs[2].runs.empty());
  // The code box is a table of one row and one cell; its code font sets it apart from the table
  // before it.
  ASSERT_EQ(objects.paragraphs[3].table.size(), 1u);
  EXPECT_EQ(objects.paragraphs[3].table[0].cells[0].paragraphs[0].runs[0].format.font_name, "Courier New");
  EXPECT_EQ(objects.paragraphs[4].runs[0].text, "C");
  // A code node is a plain page in the code font.
  const std::vector<rtf::TRun> code = Runs(topics[1].tutor_rtf);
  ASSERT_EQ(code.size(), 1u);
  EXPECT_EQ(code[0].text, "print(\"hi\")");
  EXPECT_EQ(code[0].format.font_name, "Courier New");
  // Comparing the whole format shows that apart from the named font nothing is set: no size,
  // colour or link.
  EXPECT_EQ(Runs(topics[2].tutor_rtf).at(0).format, [] {
    rtf::TCharFormat plain;
    plain.font_name = "Arial";
    return plain;
  }());
}

TEST(CherryTree, DatabaseGivesTheTreeInSequenceOrder) {
  TTempDir dir;
  const fs::path file = dir.File("notes.ctb");
  // The database is built from SQL text during the test, so the sample stays readable in the
  // source tree.
  MakeDatabase(file, ReadText(Fixture("sample.ctb.sql")));
  TImportReport report;
  const std::vector<TImportedTopic> topics = ReadCherryTreeDocument(file, report);
  EXPECT_EQ(Outline(topics), "Journal\n  Monday\n  Tuesday\nIdeas\nScript\n");
  const std::vector<rtf::TRun> journal = Runs(topics[0].tutor_rtf);
  EXPECT_TRUE(RunWith(journal, "Week 1")->format.bold);
  EXPECT_TRUE(RunWith(journal, "calm")->format.italic);
  EXPECT_TRUE(RunWith(journal, "calm")->format.underline);
  const rtf::TDocument monday = rtf::ReadRtf(topics[0].children[0].tutor_rtf);
  // The paragraphs are the line with the picture and file, the table, the empty separator, the
  // code box and "After".
  ASSERT_EQ(monday.paragraphs.size(), 5u);
  EXPECT_EQ(monday.paragraphs[0].alignment, rtf::TAlignment::kCenter);
  // at() throws when there are fewer runs than expected, so a short page fails the test instead of
  // reading past the end.
  EXPECT_TRUE(monday.paragraphs[0].runs.at(1).picture);
  EXPECT_EQ(monday.paragraphs[0].runs.at(2).text, "[file: manual.pdf]");
  EXPECT_EQ(monday.paragraphs[1].table.at(0).cells.size(), 2u);
  EXPECT_EQ(monday.paragraphs[3].table.at(0).cells.at(0).paragraphs.at(0).runs.at(0).text, "ls -l");
  EXPECT_EQ(monday.paragraphs[4].runs.at(0).text, "After");
  EXPECT_EQ(Runs(topics[0].children[1].tutor_rtf).at(0).text, "plain words");
  EXPECT_EQ(Runs(topics[2].tutor_rtf).at(0).format.font_name, "Courier New");
  // The expected lines are in alphabetical order, not in that of the tree, where Journal comes
  // first.
  EXPECT_EQ(report.Lines(), (std::vector<std::string>{"Ideas: raised or lowered text kept as normal text",
                                                      "Ideas: tags left out: someday later",
                                                      "Journal/Monday: embedded file manual.pdf left out, its "
                                                      "name kept"}));
}

// Gives the refusal's message, or "(accepted)" when the document was read, so that a failing
// comparison prints what happened. Exceptions of other types pass through and fail the test.
std::string RefusalOf(const fs::path& file) {
  TImportReport report;
  try {
    ReadCherryTreeDocument(file, report);
  } catch (const EImportError& error) {
    return error.what();
  }
  return "(accepted)";
}

// Runs altered databases, XML texts, oversized files and a protected name through RefusalOf and
// looks for the expected words in each message. The documents differ in where they have to be
// stopped: by name, by size, in the parser or while the tree is built.
TEST(CherryTree, HostileDocumentsAreRefusedWithAClearMessage) {
  TTempDir dir;
  const std::string tables = ReadText(Fixture("sample.ctb.sql"));
  struct TCase {
    std::string name;
    std::string sql;  // a database from the fixture and this change
    std::string message;
  };
  // Every change runs after the sample's own statements, so the node numbers are the sample's. The
  // "twice" case creates the table anew without a key, because the same node has to be stored
  // under two parents.
  const TCase databases[] = {
      {"cycle.ctb", "UPDATE children SET father_id = 11 WHERE node_id = 10;",
       "cycle.ctb: the children table's parents form a cycle through node 10; nothing was imported."},
      {"self.ctb", "UPDATE children SET father_id = 14 WHERE node_id = 14;",
       "self.ctb: the children table's parents form a cycle through node 14; nothing was imported."},
      {"twice.ctb", "DROP TABLE children; CREATE TABLE children (node_id, father_id, sequence);"
                    "INSERT INTO children VALUES (10, 0, 1), (11, 10, 1), (11, 0, 2);",
       "twice.ctb: the children table places node 11 twice; nothing was imported."},
      {"entity.ctb",
       "UPDATE node SET txt = '<?xml version=\"1.0\"?><!DOCTYPE n [<!ENTITY a \"aaaa\">]><node>&a;</node>' "
       "WHERE node_id = 14;",
       "entity.ctb's node Ideas declares XML entities; such documents are refused, nothing was imported."},
      {"broken.ctb", "UPDATE node SET txt = '<node><rich_text>' WHERE node_id = 14;",
       "is not well-formed XML"},
  };
  for (const TCase& c : databases) {
    // Each case has a file of its own, so no change carries over into the next.
    MakeDatabase(dir.File(c.name), tables + c.sql);
    EXPECT_NE(RefusalOf(dir.File(c.name)).find(c.message), std::string::npos) << RefusalOf(dir.File(c.name));
  }

  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
  // Every level refers ten times to the one below, so &lol9; stands for 10^9 copies of "lol",
  // three thousand million characters. The expected message is about the declaration, not about
  // the size of the expanded text.
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<cherrytree><node name=\"x\"><rich_text>&lol9;</rich_text></node></cherrytree>\n";
  std::string deep = "<cherrytree>";
  // All 150 elements are closed again: the text is well-formed, so the refusal has to come from
  // the depth limit of the tree reader and not from the parser.
  for (int i = 0; i < 150; ++i) deep += "<node name=\"n\">";
  for (int i = 0; i < 150; ++i) deep += "</node>";
  deep += "</cherrytree>";
  // The same in UTF-16, where the bytes do not spell "<!ENTITY": read as the
  // UTF-8 CherryTree writes, it is not XML at all.
  std::string wide = "\xFF\xFE";
  // The braces make a string of two characters, the letter and a zero byte. With parentheses the
  // letter would be taken as a count of zero bytes.
  for (char c : laughs) wide += std::string{c, '\0'};
  const std::pair<std::string, std::string> documents[] = {
      {laughs, "laughs.ctd declares XML entities; such documents are refused, nothing was imported."},
      {wide, "is not well-formed XML"},
      {deep, "The document's nodes are nested deeper than 100 levels; nothing was imported."},
      {"<cherrytree>" + std::string(5000, ' ') + [] {
         // These elements are never closed, so parsing fails before the tree is walked.
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "<a>";
         return s;
       }(),
       "is not well-formed XML"},
      {"<notes/>", "is no CherryTree document (its root is not <cherrytree>)"},
  };
  int number = 0;
  for (const auto& [text, message] : documents) {
    // The first document needs a fixed name because its expected message contains it. The counter
    // has already been raised when the other names are built, so they start at doc2.ctd.
    const std::string name = number++ == 0 ? "laughs.ctd" : "doc" + std::to_string(number) + ".ctd";
    WriteText(dir.File(name), text);
    EXPECT_NE(RefusalOf(dir.File(name)).find(message), std::string::npos) << RefusalOf(dir.File(name));
  }
  // Sizes are checked before a byte is read: sparse files of 1 GB.
  for (const char* name : {"huge.ctd", "huge.ctb"}) {
    WriteText(dir.File(name), "");
    fs::resize_file(dir.File(name), uintmax_t{1} << 30);
    EXPECT_NE(RefusalOf(dir.File(name)).find("1073741824 bytes, more than the"), std::string::npos) << name;
  }
  // No such file is ever written: the extension alone is enough for this refusal.
  EXPECT_NE(RefusalOf(dir.File("locked.ctz")).find("password-protected"), std::string::npos);
}

TEST(PageLimits, APageBeyondTheReadersLimitsKeepsItsTextAlone) {
  // More runs than the page reader takes: bold and plain letters in turn.
  std::vector<TCherrySpan> spans;
  // Half the limit plus one pairs are always more runs than the limit; a limit of 10 would give
  // 12. The alternating format keeps the builder from joining them.
  for (size_t i = 0; i < rtf::kMaxElements / 2 + 1; ++i) {
    spans.push_back({"a", {{"weight", "heavy"}}});
    spans.push_back({"b", {}});
  }
  TImportReport report;
  const std::string page = PageRtf(CherryRichTextDocument(spans, {}, "n", report), "n", report);
  const std::vector<rtf::TRun> runs = Runs(page);
  // With the formatting gone all letters share one format and come back as one run, and its length
  // shows that none was lost.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text.size(), spans.size());
  EXPECT_FALSE(runs[0].format.bold);
  ASSERT_EQ(report.Lines().size(), 1u);
  EXPECT_TRUE(report.Lines()[0].starts_with("n: formatting, pictures and tables left out, the text kept"))
      << report.Lines()[0];
}

// ---- Writing into a knowledge base

class TopicWriter : public ::testing::Test {
 protected:
  // Root's only child has sequence 4 and the highest key in use is 7. The gaps in both show that
  // new values follow the largest ones and are not counted from the number of records.
  void SetUp() override {
    testing::CreateTopicTable(table_, dir_.Path() + "/", "kb.DAT", false, true);
    table_.SetIndexFieldNames("Parent;Sequence");
    table_.Open();
    testing::AddTopic(table_, 1, 0, 1, "Root");
    testing::AddTopic(table_, 7, 1, 4, "Existing");
    testing::AddTopic(table_, 3, 7, 2, "Deeper");
  }
  void TearDown() override { table_.Close(); }

  // ID, Parent, Sequence, Topic, Status of every record, by ID.
  std::string Records() {
    // Clearing the index gives the order by ID; the index is put back before returning, so later
    // calls find the table as SetUp left it.
    table_.SetIndexFieldNames("");
    std::string out;
    for (table_.First(); !table_.Eof(); table_.Next()) {
      for (const char* field : {"ID", "Parent", "Sequence", "Topic", "Status"}) {
        out += table_.FieldByName(field).AsString() + (std::string(field) == "Status" ? "\n" : " ");
      }
    }
    table_.SetIndexFieldNames("Parent;Sequence");
    return out;
  }

  // The table refers to the session and its files lie in the folder. Members are destroyed in
  // reverse order, so the table goes first and the folder last.
  TTempDir dir_;
  engine::TFileSession session_;
  engine::TEngineTable table_{session_};
};

TEST_F(TopicWriter, AddsTheTreeUnderTheFolderAfterItsChildrenWithNewKeys) {
  const std::vector<TImportedTopic> topics = {
      {"A", "{\\rtf1 a}", {{"A1", "", {}}, {"A2", "", {}}}},
      {"B", "", {}},
  };
  TImportReport report;
  WriteImportedTopics(table_, schema::TTopicNodeList{}, {.under = 1, .modified_day = 45000}, topics, report);
  EXPECT_EQ(report.topics_made, 4u);
  // Keys are given out from 8 in reading order, children before the next sibling: A, A1, A2, B. A
  // and B follow Existing with sequences 5 and 6, while A1 and A2 start again at 1 under their new
  // parent. The three old records stay unchanged.
  EXPECT_EQ(Records(),
            "1 0 1 Root \n3 7 2 Deeper \n7 1 4 Existing \n"
            "8 1 5 A 1\n9 8 1 A1 2\n10 8 2 A2 2\n11 1 6 B 2\n");
  ASSERT_TRUE(table_.Locate("ID", engine::TValue::Integer(8), 0));
  EXPECT_EQ(schema::TutorText(std::span(reinterpret_cast<const uint8_t*>(
                                            table_.FieldByName("Content").AsString().data()),
                                        table_.FieldByName("Content").AsString().size())),
            "{\\rtf1 a}");
  EXPECT_EQ(table_.FieldByName("Modified").AsDateTime(), 45000);
}

TEST_F(TopicWriter, StopsWhenCancelledAndRefusesAnUnknownFolder) {
  const std::vector<TImportedTopic> topics = {{"A", "", {}}, {"B", "", {}}, {"C", "", {}}};
  TImportReport report;
  WriteImportedTopics(table_, schema::TTopicNodeList{}, {.under = 3}, topics, report,
                      [](size_t made, size_t total) { return made < 2 && total == 3; });
  EXPECT_TRUE(report.cancelled);
  EXPECT_EQ(report.topics_made, 2u);
  // Cancelling does not take back what was written: two topics stay, and 3 - 2 = 1 is reported as
  // not made.
  EXPECT_EQ(report.Text(),
            "2 topics were made before the import was cancelled; 1 were not made.\n"
            "Everything was kept as it was.\n");
  // Taken after the cancelled import, so the comparison at the end shows that the refused call
  // added nothing to the records.
  const std::string before = Records();
  TImportReport refused;
  try {
    WriteImportedTopics(table_, schema::TTopicNodeList{}, {.under = 99}, topics, refused);
    // Reached only when no error was thrown; without it an accepted unknown folder could pass
    // unnoticed.
    FAIL();
  } catch (const EImportError& error) {
    EXPECT_STREQ(error.what(), "There is no topic with ID 99; nothing was imported.");
  }
  EXPECT_EQ(Records(), before);
}

}  // namespace
}  // namespace kestrel::import
