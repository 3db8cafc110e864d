// kbtool export-html and export-md as a user runs them: the built executable
// on a knowledge base made from fixtures/export/kb.json (formatting of every
// kind, a picture, a table, captions that clash, climb out of their folder
// or hold characters no file name holds), compared file by file with the
// folders fixtures/export/html and fixtures/export/md.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/testing/temp_dir.h"
#include "tools/kbtool_harness.h"

namespace kestrel::tools {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::ReadAll;
using testing::TRun;

// EXPORT_FIXTURES must expand to the path of the folder that holds kb.json and the expected html
// and md folders.
const fs::path kFixtures = fs::path(EXPORT_FIXTURES);

// Every file below `folder` by its relative path, with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder) {
  // Keys are relative to `folder`, so trees in two different places compare equal when their
  // contents do. Directories themselves are not recorded, so an empty one goes unnoticed, and a
  // `folder` that does not exist makes the iterator throw.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path());
  }
  return files;
}

// GoogleTest builds a new fixture object for each test, so each one gets a dir_ of its own and a
// kb.dat filled again from kb.json. A failed ASSERT in SetUp keeps the test body from running.
class KbtoolExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without --empty, create puts a Root topic into the new base; with it, the topics of kb.json
    // are the only ones there.
    ASSERT_EQ(Kbtool({"create", "kb.dat", "--empty"}).exit_code, 0);
    ASSERT_EQ(Kbtool({"put", "kb.dat", (kFixtures / "kb.json").string()}).exit_code, 0);
  }

  // RunKbtool changes into dir_ first, so relative names such as "kb.dat" or "md" mean entries
  // there. Each call overwrites .out and .err in that directory.
  TRun Kbtool(const std::vector<std::string>& arguments) {
    return testing::RunKbtool(dir_.Path(), arguments);
  }

  testing::TTempDir dir_;
};

TEST_F(KbtoolExportTest, TheFoldersMatchTheirFixtures) {
  // One word serves as command suffix, output folder and fixture folder: "md" runs export-md into
  // md and is compared with kFixtures/md.
  for (const std::string format : {"html", "md"}) {
    const TRun run = Kbtool({"export-" + format, "kb.dat", format});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "7 topics written to " + format + "\n");
    const auto written = Files(dir_.File(format));
    const auto expected = Files(kFixtures / format);
    // Equal counts, together with every expected path being present, mean that a surplus file
    // fails the test as well as a lacking one. The ASSERT on contains has to come before at(),
    // which throws on an unknown key.
    ASSERT_EQ(written.size(), expected.size()) << format;
    for (const auto& [path, bytes] : expected) {
      ASSERT_TRUE(written.contains(path)) << path;
      EXPECT_EQ(written.at(path), bytes) << path;
    }
  }
}

TEST_F(KbtoolExportTest, ASubtreeIsWrittenFromItsTop) {
  ASSERT_EQ(Kbtool({"export-md", "kb.dat", "md", "--subtree", "2"}).exit_code, 0);
  const auto files = Files(dir_.File("md"));
  // The three files are the page of topic 2, the page below it and one picture. A child page lies
  // in a folder named like its parent's page without ".md", and nothing from above topic 2 appears
  // in the paths.
  EXPECT_EQ(files.size(), 3u);
  ASSERT_TRUE(files.contains("Pictures & tables.md"));
  EXPECT_THAT(files.at("Pictures & tables.md"), HasSubstr("![](<_pictures/2-1.png>)"));
  EXPECT_TRUE(files.contains("Pictures & tables/_.._escape.md"));
  EXPECT_TRUE(files.contains("_pictures/2-1.png"));

  ASSERT_EQ(Kbtool({"export-html", "kb.dat", "html", "--subtree", "3"}).exit_code, 0);
  EXPECT_EQ(Files(dir_.File("html")).size(), 2u);
}

// The two formats differ here: HTML still gets an index.html with a sentence in it, while Markdown
// leaves a folder with nothing inside. That folder must exist all the same, because fs::is_empty
// throws for a path that is not there.
TEST_F(KbtoolExportTest, AnEmptyKnowledgeBaseGivesAnIndexSayingSo) {
  ASSERT_EQ(Kbtool({"create", "empty.dat", "--empty"}).exit_code, 0);
  const TRun html = Kbtool({"export-html", "empty.dat", "html"});
  EXPECT_EQ(html.exit_code, 0) << html.err;
  EXPECT_EQ(html.out, "0 topics written to html\n");
  EXPECT_THAT(ReadAll(dir_.File("html/index.html")), HasSubstr("The knowledge base holds no topics."));
  const TRun md = Kbtool({"export-md", "empty.dat", "md"});
  EXPECT_EQ(md.exit_code, 0) << md.err;
  EXPECT_TRUE(fs::is_empty(dir_.File("md")));
}

TEST_F(KbtoolExportTest, APageThatCannotBeReadIsNamedAndTheRestIsWritten) {
  // The record is written through the engine within the test process. The inner braces destroy the
  // table before the session ends, and both are done with before kbtool opens the same file in a
  // process of its own.
  engine::TFileSession::Start();
  {
    engine::TEngineTable table;
    table.SetDatabaseName(dir_.Path() + "/");
    table.SetTableName("kb.dat");
    table.Open();
    table.Append();
    table.FieldByName("ID").SetAsInteger(1000);
    table.FieldByName("Parent").SetAsInteger(1);
    table.FieldByName("Topic").SetAsString("damaged");
    // The explicit length 5 takes exactly the bytes of the literal. The text after them makes the
    // content one that the export reports as a damaged container.
    table.FieldByName("Content").SetAsString(std::string("PK\x03\x04\x14", 5) + "no container");
    table.FieldByName("Notes").SetAsString("kept notes");
    table.Post();
    table.Close();
  }
  engine::TFileSession::End();
  const TRun run = Kbtool({"export-md", "kb.dat", "md"});
  // The damaged page turns the exit code to 1 but does not stop the run: the seven topics of
  // kb.json and this one give 8. Its file is still written, with the notes that could be read.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.err, HasSubstr("The Tutor page of topic 1000 is a damaged container"));
  EXPECT_EQ(run.out, "8 topics written to md\n");
  EXPECT_THAT(ReadAll(dir_.File("md/Root/damaged.md")), HasSubstr("## Notes\n\nkept notes\n"));
}

TEST_F(KbtoolExportTest, BadCommandLinesAndFoldersAreRefusedAndWriteNothing) {
  fs::create_directory(dir_.File("full"));
  std::ofstream(dir_.File("full/mine.txt")) << "not the export's";
  struct TCase {
    std::vector<std::string> arguments;
    int exit_code;
    std::string message;
  };
  // Exit code 2 stands for a command line that cannot be understood, 1 for one that is understood
  // but cannot be carried out. The shell has already opened .out and .err as plain files when
  // kbtool starts, so ".out" is an existing file and ".err/x" would need a file as its parent
  // folder.
  const std::vector<TCase> cases = {
      {{"export-html", "kb.dat"}, 2, "DIR"},
      {{"export-md", "kb.dat", "out", "--subtree", "two"}, 2, "not 'two'"},
      {{"export-md", "kb.dat", "out", "--subtree", "99"}, 1, "The knowledge base has no topic with ID 99."},
      {{"export-html", "kb.dat", "full"}, 1, "is not empty"},
      {{"export-md", "kb.dat", ".err/x"}, 1, "Cannot make the folder .err/x"},
      {{"export-md", "kb.dat", ".out"}, 1, "exists and is no folder"},
      {{"export-html", "missing.dat", "out"}, 1, "Engine Error # "},
  };
  for (const TCase& c : cases) {
    const TRun run = Kbtool(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments[2] << ": " << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message)) << c.arguments[2];
    // Several cases name "out", so a refusal has to come before the folder is made; a folder left
    // by one case would also fail the later ones.
    EXPECT_FALSE(fs::exists(dir_.File("out"))) << c.arguments[2];
  }
  // Only mine.txt may be in there after the refused export.
  EXPECT_EQ(Files(dir_.File("full")).size(), 1u);
  for (const std::string command : {"export-html", "export-md"}) {
    const TRun help = Kbtool({command, "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_THAT(help.out, HasSubstr("usage: kbtool " + command + " KB DIR [--subtree ID]"));
  }
}

// Headless, with a profile of its own, and none of the background
// connections a closed network refuses. The sandbox is left on unless the
// test runs as root, where the browser will not start with it.
constexpr const char* kBrowserFlags =
    " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
    " --disable-component-update --disable-sync --user-data-dir=";

// The export opened as a user opens it: a browser engine reads each page
// from the disk, and every link of the pages it builds leads to a file.
TEST_F(KbtoolExportTest, ABrowserFindsTheTargetOfEveryLink) {
  // `command -v` exits with 0 for a program the shell can find. If both names exist the later one
  // is used; if neither does, the test is skipped, not failed.
  std::string browser;
  for (const char* name : {"chromium", "chromium-browser"}) {
    if (std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0) browser = name;
  }
  if (browser.empty()) GTEST_SKIP() << "no chromium to open the pages with";
  ASSERT_EQ(Kbtool({"export-html", "kb.dat", "html"}).exit_code, 0);
  // Group 2 is the link's target. A value with a # in it does not match, so links within a page,
  // such as href="#top", are passed over.
  const std::regex link("(href|src)=\"([^\"#]+)\"");
  std::vector<fs::path> pages = {fs::path(dir_.File("html/index.html"))};
  for (const auto& entry : fs::directory_iterator(dir_.File("html/topics"))) {
    if (entry.path().extension() == ".html") pages.push_back(entry.path());
  }
  size_t links = 0;
  for (const fs::path& page : pages) {
    const std::string dom_file = dir_.File("dom.html");
    const std::string command = browser + kBrowserFlags + testing::Quoted(dir_.File("browser-profile")) +
                                (geteuid() == 0 ? " --no-sandbox" : "") + " --dump-dom " +
                                testing::Quoted("file://" + page.string()) + " >" + dom_file + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << page;
    const std::string dom = ReadAll(dom_file);
    // Without this check an empty dump would pass, since the loop below would find no links to
    // test.
    ASSERT_THAT(dom, HasSubstr("</h1>")) << page;
    for (auto match = std::sregex_iterator(dom.begin(), dom.end(), link); match != std::sregex_iterator();
         ++match) {
      const std::string target = (*match)[2];
      if (target.starts_with("https:")) continue;
      ++links;
      // The browser writes an & inside an attribute as &amp;, so "a &amp; b.html" has to become "a
      // & b.html" before it can name a file. The result is then taken relative to the page's own
      // folder.
      std::string decoded = std::regex_replace(target, std::regex("&amp;"), "&");
      EXPECT_TRUE(fs::is_regular_file(page.parent_path() / decoded)) << page << " links to " << target;
    }
  }
  // Guards against a pattern that matches next to nothing: the pages must have more than one local
  // link each on average.
  EXPECT_GT(links, pages.size());
}

}  // namespace
}  // namespace kestrel::tools
