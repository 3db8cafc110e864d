// kbtool search as a user runs it: the built executable on a knowledge base
// in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "content/rtf/rtf_reader.h"
#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/testing/temp_dir.h"
#include "schema/tutor_content.h"
#include "tools/kbtool_harness.h"

namespace kestrel::tools {
namespace {

using ::testing::HasSubstr;
using testing::TRun;

// Builds a small knowledge base with the tool itself, then runs the search command on it and
// compares the exit code, standard output and standard error. SetUp's two records are shared by
// the tests, so a change to their text also changes the expected output lines. Two tests add a
// damaged record 1000 through the engine's table in this process; they close the table and end the
// session before the tool opens the same files.
class KbtoolSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Kbtool({"create", "kb.dat"}).exit_code, 0);
    // Content from 1000 bytes on is stored packed: record 3's Tutor text is.
    const std::string long_text = std::string(1100, 'x');
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before put reads it.
    std::ofstream(dir_.File("in.json"))
        << R"([{"ID": 2, "Parent": 1, "Topic": "Gr\u00fcne Tree", "Content": "{\\rtf1 a {\\b tr}ee\\tab here\\par}",)"
        << R"( "Example": "avenue trees", "Notes": "{\\rtf1 {\\*\\secret tree} none}"},)"
        << R"( {"ID": 3, "Parent": 1, "Topic": "Long", "Content": "{\\rtf1 )" << long_text
        << R"(\\par the GR\\'dcNE tree\\par}"}])";
    ASSERT_EQ(Kbtool({"put", "kb.dat", "in.json"}).exit_code, 0);
  }

  TRun Kbtool(const std::vector<std::string>& arguments) {
    return testing::RunKbtool(dir_.Path(), arguments);
  }

  testing::TTempDir dir_;
};

TEST_F(KbtoolSearchTest, PrintsEveryMatchWithItsFieldAndLine) {
  struct TCase {
    std::vector<std::string> arguments;
    std::string out;
  };
  // In record 2 the Content match spans a formatting group ("{\b tr}ee") and the tab prints as a
  // space. The Notes hit sits in a \* group, which does not count as text, so no Notes line is
  // expected. Of record 3 just the matching paragraph is printed. With --words, "trees" is no
  // match for "tree". The last case needs case folding beyond ASCII: ü finds Ü, written \'dc in
  // the page.
  const std::vector<TCase> cases = {
      {{"search", "kb.dat", "tree"},
       "2\tTopic\tGr\xc3\xbcne [Tree]\n2\tContent\ta [tree] here\n2\tExample\tavenue [tree]s\n"
       "3\tContent\tthe GR\xc3\x9cNE [tree]\n"},
      {{"search", "kb.dat", "Tree", "--case"}, "2\tTopic\tGr\xc3\xbcne [Tree]\n"},
      {{"search", "kb.dat", "tree", "--words", "--fields", "example,Notes"}, ""},
      {{"search", "kb.dat", "gr\xc3\xbcne", "--fields", "Content"}, "3\tContent\tthe [GR\xc3\x9cNE] tree\n"},
  };
  for (const TCase& c : cases) {
    const TRun run = Kbtool(c.arguments);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, c.out) << c.arguments[2];
  }
}

TEST_F(KbtoolSearchTest, ABrokenPageIsNamedAndTheOthersAreStillSearched) {
  engine::TFileSession::Start();
  {
    // The inner block destroys the table before End closes the session it works in.
    engine::TEngineTable table;
    table.SetDatabaseName(dir_.Path() + "/");
    table.SetTableName("kb.dat");
    table.Open();
    table.Append();
    table.FieldByName("ID").SetAsInteger(1000);
    table.FieldByName("Topic").SetAsString("tree of damage");
    table.FieldByName("Content").SetAsString(std::string("PK\x03\x04\x14", 5) + "tree, but no container");
    table.Post();
    table.Close();
  }
  engine::TFileSession::End();
  const TRun run = Kbtool({"search", "kb.dat", "tree", "--fields", "Topic,Content"});
  // The unreadable Content sets exit code 1 but does not stop the run: record 3's match still
  // prints, and so does the match in the broken record's own Topic.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.err, HasSubstr("kbtool: record 1000, Content cannot be read: "));
  EXPECT_THAT(run.out, HasSubstr("3\tContent\t"));
  EXPECT_THAT(run.out, HasSubstr("1000\tTopic\t[tree] of damage\n"));
}

// A packed Tutor text that inflates without end (its headers claim 4 GB):
// every reader stops at the page reader's limit and names the damaged
// container, instead of growing to gigabytes or dying of std::bad_alloc.
TEST_F(KbtoolSearchTest, AContainerInflatingWithoutEndIsADamagedContainerForEveryReader) {
  // One byte over the limit is enough, since the packed data really unpacks to more than a reader
  // accepts, whatever the headers say.
  std::string bomb = schema::StoredTutorContent(std::string(content::rtf::kMaxStreamBytes + 1, 't'));
  const size_t central = bomb.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  // In a ZIP file the unpacked size is at offset 22 of the local header and at offset 24 of the
  // central one. Both are overwritten with four bytes for four, so no other offset moves.
  for (const size_t at : {size_t{22}, central + 24}) bomb.replace(at, 4, "\xFF\xFF\xFF\xFF");
  engine::TFileSession::Start();
  {
    engine::TEngineTable table;
    table.SetDatabaseName(dir_.Path() + "/");
    table.SetTableName("kb.dat");
    table.Open();
    table.Append();
    table.FieldByName("ID").SetAsInteger(1000);
    table.FieldByName("Topic").SetAsString("bomb");
    table.FieldByName("Content").SetAsString(bomb);
    table.Post();
    table.Close();
  }
  engine::TFileSession::End();
  const std::string limit =
      "The member unpacks to more than " + std::to_string(content::rtf::kMaxStreamBytes) + " bytes";
  const TRun get = Kbtool({"get", "kb.dat", "1000", "Content"});
  EXPECT_EQ(get.exit_code, 1);
  EXPECT_THAT(get.err, HasSubstr("Content of record 1000 is a damaged container (" + limit + ")"));
  const TRun list = Kbtool({"list", "kb.dat", "--format", "json"});
  EXPECT_EQ(list.exit_code, 1);
  EXPECT_THAT(list.err, HasSubstr("Content of record 1000 is a damaged container (" + limit + ")"));
  const TRun search = Kbtool({"search", "kb.dat", "tree", "--fields", "Content"});
  EXPECT_EQ(search.exit_code, 1);
  EXPECT_THAT(search.err, HasSubstr("kbtool: record 1000, Content cannot be read: " + limit));
  EXPECT_THAT(search.out, HasSubstr("3\tContent\t"));
}

TEST_F(KbtoolSearchTest, BadCommandLinesAreRefusedWithTheirReason) {
  struct TCase {
    std::vector<std::string> arguments;
    int exit_code;
    std::string message;
  };
  // A command line that is wrong in itself exits with 2, while a well-formed one on a knowledge
  // base that does not exist exits with 1 and the engine's message. An empty --fields list counts
  // as one field with an empty name, hence "not ''".
  const std::vector<TCase> cases = {
      {{"search", "kb.dat"}, 2, "TEXT"},
      {{"search", "kb.dat", ""}, 2, "there is no text to search for"},
      {{"search", "kb.dat", "x", "--fields", "Topic,Code"}, 2, "not 'Code'"},
      {{"search", "kb.dat", "x", "--fields", ""}, 2, "not ''"},
      {{"search", "kb.dat", "x", "--fast"}, 2, "--fast"},
      {{"search", "missing.dat", "x"}, 1, "Engine Error # "},
  };
  for (const TCase& c : cases) {
    const TRun run = Kbtool(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(run.out, "");
  }
  const TRun help = Kbtool({"search", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out, HasSubstr("usage: kbtool search KB TEXT [--case] [--words] [--fields LIST]"));
}

}  // namespace
}  // namespace kestrel::tools
