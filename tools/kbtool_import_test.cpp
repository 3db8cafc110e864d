/*
 * Runs the built kbtool in temporary directories to check its Markdown and CherryTree imports. One
 * test imports fixtures and compares the printed trees, one sends a knowledge base through export,
 * import and a second export, and one checks that refused imports leave the base as it was.
 * Separate runs of the tool share nothing but the files in the test's directory, so a base has to
 * be created before it is imported into. The SQLite sources are built from SQL text while the
 * tests run.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "engine/testing/temp_dir.h"
#include "tools/kbtool_harness.h"

namespace kestrel::tools {
namespace {

using testing::ReadAll;
using testing::RunKbtool;
using testing::TTempDir;

// With the variable unset, the path starts at the current directory, as in
// "./import/fixtures/notes". RunKbtool changes directory before it starts the tool, so a fixture
// path handed to kbtool needs the variable to hold an absolute path.
std::string Fixture(const std::string& name) {
  const char* source = std::getenv("KESTREL_SOURCE_DIR");
  return std::string(source ? source : ".") + "/import/fixtures/" + name;
}

// Runs every statement of `sql` on the database at `path`, which SQLite creates if it is not
// there. A failed ASSERT returns from this function only; the calling test is marked as failed but
// goes on.
void MakeDatabase(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The result is kept and checked after the close, because an ASSERT here would return with the
  // database still open.
  const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_EQ(result, SQLITE_OK);
}

TEST(KbtoolImport, EachFixtureGivesItsExpectedTree) {
  TTempDir dir;
  MakeDatabase(dir.File("sample.ctb"), ReadAll(Fixture("sample.ctb.sql")));
  struct TCase {
    const char* command;
    std::string source;
    const char* expected_tree;
    const char* report_start;
  };
  const TCase cases[] = {
      {"import-md", Fixture("notes"), "notes.tree", "5 topics were made.\nNot kept as it was:\n"},
      {"import-ctb", Fixture("sample.ctd"), "sample.ctd.tree", "4 topics were made.\nNot kept as it was:\n"},
      {"import-ctb", dir.File("sample.ctb"), "sample.ctb.tree", "5 topics were made.\nNot kept as it was:\n"},
  };
  for (const TCase& c : cases) {
    // Each case starts from a new folder, so the tree printed below holds the Root topic that
    // create makes, with ID 1, and this case's import under it, but nothing from the case before.
    std::filesystem::remove_all(dir.File("kb"));
    std::filesystem::create_directory(dir.File("kb"));
    ASSERT_EQ(RunKbtool(dir.Path(), {"create", "kb/kb.DAT"}).exit_code, 0);
    const auto imported = RunKbtool(dir.Path(), {c.command, "kb/kb.DAT", c.source, "--under", "1"});
    EXPECT_EQ(imported.exit_code, 0) << imported.err;
    // Only the start of the report is compared: the number of topics and the heading of the list
    // of losses, not the entries of that list.
    EXPECT_TRUE(imported.out.starts_with(c.report_start)) << imported.out;
    EXPECT_EQ(RunKbtool(dir.Path(), {"tree", "kb/kb.DAT"}).out, ReadAll(Fixture(c.expected_tree))) << c.source;
    EXPECT_EQ(RunKbtool(dir.Path(), {"check", "kb/kb.DAT"}).exit_code, 0);
  }
}

// Every file of an export folder by its path, with the front matter's lines
// that an import cannot bring back (the record's ID, Status and date) left out.
std::map<std::string, std::string> ExportedFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::istringstream lines(ReadAll(entry.path().string()));
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
      // The test is made on every line of every file, not just in the front matter, so topic text
      // starting with "id: " would be left out too. Each kept line gets a newline, which hides
      // whether a file ended with one.
      if (line.starts_with("id: ") || line.starts_with("status: ") || line.starts_with("date: ")) continue;
      kept += line + "\n";
    }
    files[std::filesystem::relative(entry.path(), folder).string()] = kept;
  }
  return files;
}

// Escapes quotes, backslashes and newlines, so "{\b bold}" becomes "{\\b bold}" in the JSON. Other
// control characters pass unchanged, and JSON does not allow them raw, so `text` must not hold
// them.
std::string JsonText(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '\n') {
      quoted += "\\n";
      continue;
    }
    quoted += c;
  }
  return quoted + "\"";
}

// Markdown out and back in: the same tree, in the same order, with the same
// captions (also those a file name cannot hold), and pages that export to
// the same Markdown again.
TEST(KbtoolImport, AMarkdownExportImportedBackGivesTheSameTreeAndText) {
  TTempDir dir;
  // The page has bold, italic, a second font for code and a list of two bullets, so the round trip
  // covers each of these.
  const std::string page =
      "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\pard\\f0\\fs20 Plain, "
      "{\\b bold}, {\\i italic} and {\\f1 code}.\\par\\pard{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}"
      "\\fi-200\\li200 one\\par{\\pntext\\'b7\\tab}two\\par}";
  // Sequence puts Zebra before "apple/pear", the reverse of alphabetical order when case is
  // ignored, so an import that sorted that way would fail. The slash in that caption cannot stand
  // in a file name, topic 3 has no content, and topic 4 has plain text in place of RTF.
  const std::string records =
      "[{\"ID\": 1, \"Parent\": 0, \"Sequence\": 1, \"Topic\": \"Root\", \"Content\": " + JsonText(page) + "},"
      " {\"ID\": 2, \"Parent\": 1, \"Sequence\": 1, \"Topic\": \"Zebra\", \"Content\": " + JsonText(page) + "},"
      " {\"ID\": 3, \"Parent\": 1, \"Sequence\": 2, \"Topic\": \"apple/pear: \\\"both\\\"\"},"
      " {\"ID\": 4, \"Parent\": 2, \"Sequence\": 1, \"Topic\": \"Caf\u00e9 below\", \"Content\": \"plain words\"}]";
  std::ofstream(dir.File("records.json")) << records;
  ASSERT_EQ(RunKbtool(dir.Path(), {"create", "a.dat", "--empty"}).exit_code, 0);
  const auto put = RunKbtool(dir.Path(), {"put", "a.dat", "records.json"});
  ASSERT_EQ(put.exit_code, 0) << put.err;
  ASSERT_EQ(RunKbtool(dir.Path(), {"export-md", "a.dat", "first"}).exit_code, 0);

  // The second base starts empty and the import has no --under, so Root must come back at the top
  // level and not below another topic.
  ASSERT_EQ(RunKbtool(dir.Path(), {"create", "b.dat", "--empty"}).exit_code, 0);
  const auto imported = RunKbtool(dir.Path(), {"import-md", "b.dat", "first"});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_TRUE(imported.out.starts_with("4 topics were made.")) << imported.out;
  ASSERT_EQ(RunKbtool(dir.Path(), {"export-md", "b.dat", "second"}).exit_code, 0);

  // Cuts the ID from each line, "Root [1]" becoming "Root", since the imported topics need not
  // have the IDs they had before.
  const auto tree_of = [&](const char* kb) {
    std::string tree = RunKbtool(dir.Path(), {"tree", kb}).out;
    return std::regex_replace(tree, std::regex(" \\[[0-9]+\\]"), "");
  };
  EXPECT_EQ(tree_of("b.dat"), tree_of("a.dat"));
  // Pins the tree to a fixed text, as two trees that were both empty or wrong in the same way
  // would pass the comparison above.
  EXPECT_EQ(tree_of("a.dat"), "Root\n  Zebra\n    Caf\u00e9 below\n  apple/pear: \"both\"\n");
  EXPECT_EQ(ExportedFiles(dir.File("second")), ExportedFiles(dir.File("first")));
}

TEST(KbtoolImport, RefusalsExitWithTheMessageAndChangeNothing) {
  TTempDir dir;
  // The added UPDATE makes node 12 the father of node 10 and so closes a cycle. It runs in the
  // same call as the fixture's SQL, whose last statement therefore has to end with a semicolon.
  MakeDatabase(dir.File("cycle.ctb"),
               ReadAll(Fixture("sample.ctb.sql")) + "UPDATE children SET father_id = 12 WHERE node_id = 10;");
  ASSERT_EQ(RunKbtool(dir.Path(), {"create", "kb.DAT"}).exit_code, 0);
  struct TCase {
    std::vector<std::string> arguments;
    int exit_code;
    std::string err;
  };
  // Messages are compared whole here, so any further output on standard error fails the case. The
  // test makes no notes.txt, yet the message expected for it is about the kind of file, not its
  // absence.
  const TCase cases[] = {
      {{"import-ctb", "kb.DAT", "cycle.ctb"},
       1,
       "cycle.ctb: the children table's parents form a cycle through node 10; nothing was imported.\n"},
      {{"import-md", "kb.DAT", Fixture("notes"), "--under", "42"},
       1,
       "There is no topic with ID 42; nothing was imported.\n"},
      {{"import-md", "kb.DAT", "nowhere"}, 1, "There is no folder nowhere; nothing was imported.\n"},
      {{"import-ctb", "kb.DAT", "notes.txt"}, 1, "notes.txt is no CherryTree document (.ctb or .ctd); nothing was imported.\n"},
  };
  for (const TCase& c : cases) {
    const auto run = RunKbtool(dir.Path(), c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments[0];
    EXPECT_EQ(run.err, c.err);
  }
  // All cases share kb.DAT, so this one look at the end shows a topic added by any of them.
  EXPECT_EQ(RunKbtool(dir.Path(), {"tree", "kb.DAT"}).out, "Root [1]\n");
  const auto usage = RunKbtool(dir.Path(), {"import-md", "kb.DAT"});
  EXPECT_EQ(usage.exit_code, 2);
  // The expected text is 45 characters long; whatever the help prints after it is not compared.
  EXPECT_EQ(RunKbtool(dir.Path(), {"import-ctb", "--help"}).out.substr(0, 45),
            "usage: kbtool import-ctb KB FILE [--under ID]");
}

}  // namespace
}  // namespace kestrel::tools
