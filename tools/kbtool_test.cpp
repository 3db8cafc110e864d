// kbtool as a user runs it: the built executable in a temporary directory,
// its standard output, standard error and exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/testing/temp_dir.h"
#include "schema/topic_schema.h"
#include "tools/json.h"
#include "tools/kbtool_harness.h"
#include "kestrel_version.h"

namespace kestrel::tools {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using testing::ReadAll;
using testing::TRun;

// Runs the built tool in a fresh temporary directory and checks what a user would see, plus what
// is left in the files. The tests prepare data either through the tool or through the engine's
// table in this process, which can also store values that put would not write. Files() takes a
// snapshot of the directory, and comparing two of them shows that a refused command changed
// nothing. The later tests use a derived fixture whose SetUp has already created kb.dat, so they
// start from a root record with ID 1.
class KbtoolTest : public ::testing::Test {
 protected:
  // Runs kbtool with `arguments` in the temporary directory.
  TRun Kbtool(const std::vector<std::string>& arguments) {
    // Inside this namespace a plain testing:: finds the project's own helpers, so GoogleTest's
    // names need the leading ::testing::.
    return testing::RunKbtool(dir_.Path(), arguments);
  }

  // The knowledge base's files and their contents.
  std::vector<std::pair<std::string, std::string>> Files() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      // Everything in the directory counts, in.json too, except names that start with a dot. A
      // test that rewrites in.json between two snapshots must remove it before each of them.
      if (!name.starts_with(".")) files.emplace_back(name, ReadAll(entry.path().string()));
    }
    // directory_iterator gives entries in no fixed order; without the sort two equal directories
    // could compare as different.
    std::sort(files.begin(), files.end());
    return files;
  }

  // A row for AddRecords. The date counts days from 1899-12-30, with the time of day as the
  // fraction: 2.0 is listed as 1900-01-01, and 36896.75 as 2001-01-05 with its time dropped.
  struct TTopic {
    int32_t id;
    int32_t parent;
    int32_t sequence;
    std::string topic;
    double modified;  // 0: left null
  };

  // Adds records through the table object, as the editor would.
  void AddRecords(const std::vector<TTopic>& topics) {
    // The session is declared before the table that uses it, so it is destroyed after it. Both are
    // gone when the function returns, before the next run of the tool.
    engine::TFileSession session;
    engine::TEngineTable table(session);
    table.SetDatabaseName(dir_.Path());
    table.SetTableName("kb.dat");
    table.Open();
    for (const TTopic& topic : topics) {
      table.Append();
      table.FieldByName("ID").SetAsInteger(topic.id);
      table.FieldByName("Parent").SetAsInteger(topic.parent);
      table.FieldByName("Sequence").SetAsInteger(topic.sequence);
      table.FieldByName("Topic").SetAsString(topic.topic);
      // All rows get Status 2, which is why the expected lists show a 2 for them and a 1 for the
      // root.
      table.FieldByName("Status").SetAsInteger(2);
      if (topic.modified != 0) table.FieldByName("Modified").SetAsDateTime(topic.modified);
      table.Post();
    }
    table.Close();
  }

  testing::TTempDir dir_;
};

// The text form of list starts with this line even when no record follows, so an empty result is
// compared with kHeader alone and not with an empty string.
const std::string kHeader = "ID\tParent\tSequence\tTopic\tStatus\tModified\n";

TEST_F(KbtoolTest, CreateMakesTheRootRecordThatListAndCountShow) {
  const TRun create = Kbtool({"create", "kb.dat"});
  ASSERT_EQ(create.exit_code, 0) << create.err;
  EXPECT_EQ(create.err, "");

  const TRun list = Kbtool({"list", "kb.dat"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  // Sequence and Modified are null in the root record and print as empty columns; the tabs stay,
  // so the columns keep their places.
  EXPECT_EQ(list.out, std::string(kHeader) + "1\t0\t\tRoot\t1\t\n");

  // An empty index name selects the primary order, by ID. With a single record it must give the
  // same text as the default order.
  const TRun primary = Kbtool({"list", "kb.dat", "--index", ""});
  EXPECT_EQ(primary.exit_code, 0) << primary.err;
  EXPECT_EQ(primary.out, list.out);

  EXPECT_EQ(Kbtool({"count", "kb.dat"}).out, "1\n");
  EXPECT_EQ(Kbtool({"count", "kb.dat", "--filter", "Status = 1"}).out, "1\n");
  EXPECT_EQ(Kbtool({"count", "kb.dat", "--filter", "Status = 2"}).out, "0\n");
  // Filter option 1 makes the comparison ignore case, so 'root' finds "Root"; without it the same
  // filter finds nothing and just the header is printed.
  EXPECT_EQ(Kbtool({"list", "kb.dat", "--filter", "Topic = 'root'", "--filter-options", "1"}).out, list.out);
  EXPECT_EQ(Kbtool({"list", "kb.dat", "--filter", "Topic = 'root'"}).out, kHeader);
}

TEST_F(KbtoolTest, ListFollowsTheChosenIndexAndFilter) {
  ASSERT_EQ(Kbtool({"create", "kb.dat"}).exit_code, 0);
  // The rows go in as 5, 3, 4 so that the orders can be told apart. The default order is by
  // Parent, then Sequence: 1 (0), 3 (1,1), 5 (1,2), 4 (3,1). The primary order is 1, 3, 4, 5. The
  // tab, line break and backslash in record 5 must come out escaped, or one record would spread
  // over several columns and lines.
  AddRecords({{5, 1, 2, "B\tsecond\nline\\", 36896.75}, {3, 1, 1, "Ä first", 0}, {4, 3, 1, "child", 2.0}});
  const std::string root = "1\t0\t\tRoot\t1\t\n";
  const std::string first = "3\t1\t1\tÄ first\t2\t\n";
  const std::string child = "4\t3\t1\tchild\t2\t1900-01-01\n";
  const std::string second = "5\t1\t2\tB\\tsecond\\nline\\\\\t2\t2001-01-05\n";

  EXPECT_EQ(Kbtool({"list", "kb.dat"}).out, kHeader + root + first + second + child);
  EXPECT_EQ(Kbtool({"list", "kb.dat", "--index", ""}).out, kHeader + root + first + child + second);
  EXPECT_EQ(Kbtool({"list", "kb.dat", "--filter", "Parent = 1"}).out, kHeader + first + second);
  EXPECT_EQ(Kbtool({"count", "kb.dat"}).out, "4\n");
  EXPECT_EQ(Kbtool({"count", "kb.dat", "--filter", "Parent = 1"}).out, "2\n");

  // The index is checked before anything is printed: standard output stays empty, without even the
  // header.
  const TRun unknown = Kbtool({"list", "kb.dat", "--index", "Topic"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err, "");
}

TEST_F(KbtoolTest, CheckPassesASoundKnowledgeBaseAndFailsACorruptIndex) {
  ASSERT_EQ(Kbtool({"create", "kb.dat"}).exit_code, 0);
  AddRecords({{2, 1, 1, "a", 0}, {3, 1, 2, "b", 0}});
  const TRun sound = Kbtool({"check", "kb.dat"});
  EXPECT_EQ(sound.exit_code, 0) << sound.err;
  // The three records are the root and the two added ones. AddRecords fills no memo field, hence 0
  // memos.
  EXPECT_EQ(sound.out, "sound: 3 records, 3 indexes, 0 memos\n");

  {
    // Opening with in and out together keeps the existing contents, where out alone would cut the
    // file to nothing. The 600 bytes from offset 4096 on are overwritten, and the end of the block
    // closes the file before check reads it.
    std::fstream index(dir_.File("kb.IDX"), std::ios::in | std::ios::out | std::ios::binary);
    index.seekp(4096);
    index << std::string(600, '\xff');
  }
  const TRun corrupt = Kbtool({"check", "kb.dat"});
  EXPECT_EQ(corrupt.exit_code, 1);
  // The word may arrive on either stream, so both are searched.
  EXPECT_THAT(corrupt.out + corrupt.err, HasSubstr("corrupt"));
}

TEST_F(KbtoolTest, CreateEmptyHasNoRecords) {
  ASSERT_EQ(Kbtool({"create", "kb.dat", "--empty"}).exit_code, 0);
  EXPECT_EQ(Kbtool({"count", "kb.dat"}).out, "0\n");
  EXPECT_EQ(Kbtool({"list", "kb.dat"}).out, kHeader);
}

TEST_F(KbtoolTest, CreateOnAnExistingKnowledgeBaseFailsAndChangesNothing) {
  ASSERT_EQ(Kbtool({"create", "kb.dat"}).exit_code, 0);
  const auto before = Files();
  ASSERT_FALSE(before.empty());
  // The --empty form is tried as well, as it must not replace an existing knowledge base with an
  // empty one either.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"create", "kb.dat"},
        std::vector<std::string>{"create", "kb.dat", "--empty"}}) {
    const TRun again = Kbtool(arguments);
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_THAT(again.err, HasSubstr("exists already"));
  }
  // Comparing inside EXPECT_TRUE gives the same verdict as EXPECT_EQ, but a failure does not print
  // the binary contents of the files.
  EXPECT_TRUE(Files() == before) << "the files changed";
  EXPECT_EQ(Kbtool({"count", "kb.dat"}).out, "1\n");
}

TEST_F(KbtoolTest, EngineAndFilterFailuresPrintTheMessageAndExitOne) {
  const TRun missing = Kbtool({"count", "none.dat"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_THAT(missing.err, StartsWith("Engine Error # "));

  ASSERT_EQ(Kbtool({"create", "kb.dat"}).exit_code, 0);
  for (const std::string command : {"list", "count"}) {
    SCOPED_TRACE(command);
    const TRun bad = Kbtool({command, "kb.dat", "--filter", "Status = = 1"});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err, "");
    // The first line break must be the last character, which means exactly one line. With an empty
    // message both sides would wrap to the same largest value and pass, so the check above for a
    // non-empty message is needed too.
    EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << "one line: " << bad.err;
  }
}

TEST_F(KbtoolTest, UsageErrorsExitTwo) {
  // No knowledge base exists here, so an exit code of 2 instead of 1 shows that the command line
  // is judged before a file is opened. Among the cases are options that belong to another command,
  // options without their value, surplus arguments, and an ID that is no number or does not fit 32
  // bits (99999999999 is above 2147483647).
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", "kb.dat"},
      {"list"},
      {"list", "a.dat", "b.dat"},
      {"list", "kb.dat", "--bogus"},
      {"list", "kb.dat", "--index"},
      {"count", "kb.dat", "--filter-options", "x"},
      {"count", "kb.dat", "--index", "ID"},
      {"create", "kb.dat", "--filter", "ID = 1"},
      {"info", "kb.dat", "--empty"},
      {"check", "kb.dat", "--filter", "ID = 1"},
      {"repair", "kb.dat", "--empty"},
      {"repair"},
      {"list", "kb.dat", "--format", "xml"},
      {"tree", "kb.dat", "extra"},
      {"get", "kb.dat", "2"},
      {"get", "kb.dat", "x", "Topic"},
      {"get", "kb.dat", "99999999999", "Topic"},
      {"put", "kb.dat"},
      {"put", "kb.dat", "a.json", "b.json"},
      {"delete", "kb.dat"},
      {"delete", "kb.dat", "2", "--all"},
      {"export-new", "kb.dat", "--dir"},
      {"export-new", "kb.dat", "extra"},
      {"import", "kb.dat"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const TRun run = Kbtool(arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("usage: kbtool"));
  }
  EXPECT_TRUE(Files().empty()) << "a usage error makes no file";
}

TEST_F(KbtoolTest, HelpAndVersionGoToStandardOutput) {
  // Help is printed even when a knowledge base is named that does not exist, as with "count kb.dat
  // --help", so it must be handled before opening. "closed\neverywhere" also pins the place of a
  // line break in the help text; rewrapping that text breaks this case.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--help"}, "usage: kbtool COMMAND KB"},
      {{"--version"}, "kbtool " KESTREL_VERSION_TEXT "\n"},
      {{"create", "--help"}, "--empty"},
      {{"info", "--help"}, "usage: kbtool info KB"},
      {{"list", "--help"}, "--filter-options N"},
      {{"count", "kb.dat", "--help"}, "usage: kbtool count KB"},
      {{"check", "--help"}, "every index"},
      {{"repair", "--help"}, "closed\neverywhere"},
      {{"list", "--help"}, "--format json"},
      {{"tree", "--help"}, "usage: kbtool tree KB"},
      {{"get", "--help"}, "--raw"},
      {{"put", "--help"}, "--exclusive"},
      {{"delete", "--help"}, "--subtree"},
      {{"export-new", "--help"}, "--dir DIR"},
      {{"import", "kb.dat", "--help"}, "usage: kbtool import KB UPDATE"},
  };
  for (const auto& [arguments, expected] : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const TRun run = Kbtool(arguments);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_THAT(run.out, HasSubstr(expected));
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(KbtoolTest, InfoShowsFieldsIndexesAndCount) {
  ASSERT_EQ(Kbtool({"create", "kb.dat"}).exit_code, 0);
  const TRun info = Kbtool({"info", "kb.dat"});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  // The figures describe a new knowledge base holding just the root: one record, and 2 as the next
  // record number. The 250 of Topic is the limit that put enforces, and Parent;Sequence is the
  // order that list follows by default.
  EXPECT_THAT(info.out, HasSubstr("records: 1\n"));
  EXPECT_THAT(info.out, HasSubstr("  format version\t3\n"));
  EXPECT_THAT(info.out, HasSubstr("  next record number\t2\n"));
  EXPECT_THAT(info.out, HasSubstr("  fields\t10 (4 memo)\n"));
  EXPECT_THAT(info.out, HasSubstr("  3\tTopic\tstring\t250\n"));
  EXPECT_THAT(info.out, HasSubstr("  10\tModified\tdate\n"));
  EXPECT_THAT(info.out, HasSubstr("ParentTopic\tParent;Sequence\n"));
  EXPECT_THAT(info.out, Not(HasSubstr("missing")));
}

// ---- Records in and out: put, list, tree, get, delete, export-new, import

class KbtoolDataTest : public KbtoolTest {
 protected:
  // The root takes ID 1, so the first record a test puts without an ID gets 2. A failed assertion
  // here keeps the test body from running.
  void SetUp() override { ASSERT_EQ(Kbtool({"create", "kb.dat"}).exit_code, 0); }

  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes the file at the end of the statement, before the tool is
    // started. Binary mode leaves the bytes as given, which the test with invalid UTF-8 relies on.
    std::ofstream(dir_.File(name), std::ios::binary) << text;
  }

  // kbtool put with `json` as the input file.
  TRun Put(const std::string& json, const std::string& kb = "kb.dat") {
    // Each call overwrites in.json, and Files() sees that file.
    Write("in.json", json);
    return Kbtool({"put", kb, "in.json"});
  }

  // Runs `change` on the record `id` in Edit, through the table object.
  void ChangeRecord(int32_t id, const std::function<void(engine::TEngineTable&)>& change) {
    // Edit has to come before the change and Post after it, or the new values would not reach the
    // file. The assertion on Locate returns from this function alone; the calling test goes on,
    // but the failure is recorded.
    engine::TFileSession session;
    engine::TEngineTable table(session);
    table.SetDatabaseName(dir_.Path());
    table.SetTableName("kb.dat");
    table.Open();
    ASSERT_TRUE(table.Locate("ID", engine::TValue::Integer(id), 0));
    table.Edit();
    change(table);
    table.Post();
    table.Close();
  }

  static std::string LongText() {
    // The loop ends at the first line that brings the text to 3000 bytes or more, well past the
    // size from which Content is stored packed. The lines are nearly alike, so the packed form is
    // much smaller, as the test with --raw expects.
    std::string text = "{\\rtf1\\ansi ";
    for (int i = 0; text.size() < 3000; ++i) text += "line " + std::to_string(i) + "\\par\n";
    return text + "}";
  }
};

// The list --format json form of a record: all ten fields, null where not given.
TJsonValue FullRecord(const TJsonValue& given) {
  TJsonValue record = TJsonValue::Object();
  for (const char* name :
       {"ID", "Parent", "Topic", "Status", "Content", "Sequence", "Notes", "Example", "Code", "Modified"}) {
    // A name that is absent and a name given as null both end up as null, which is how the tool
    // lists them.
    const TJsonValue* value = given.Find(name);
    record.Add(name, value != nullptr ? *value : TJsonValue());
  }
  return record;
}

// Records without an ID take the next free one by the editor's rule: the
// largest ID stored, the ones put before them in the same run included.
TEST_F(KbtoolDataTest, PutGivesRecordsWithoutAnIdTheNextFreeOne) {
  // The largest stored ID is 1, so "first" gets 2. The next record brings its own 10, and so
  // "below ten" gets 11, not 3. Just the IDs chosen by the tool are reported; the one given in the
  // input is not.
  const TRun put = Put(R"([{"Parent": 1, "Topic": "first"}, {"ID": 10, "Parent": 1, "Topic": "ten"},
                          {"Parent": 10, "Topic": "below ten"}])");
  ASSERT_EQ(put.exit_code, 0) << put.err;
  EXPECT_EQ(put.out, "new ID 2\nnew ID 11\n3 appended, 0 updated\n");
  EXPECT_EQ(Kbtool({"tree", "kb.dat"}).out, "Root [1]\n  first [2]\n  ten [10]\n    below ten [11]\n");
}

// Pages that hold pictures, a table and links, as other programs wrote them,
// come back byte for byte, and the search reads their text only.
TEST_F(KbtoolDataTest, PagesWithPicturesAndTablesComeBackWhole) {
  std::ostringstream page;
  // The fixture is looked up under KESTREL_SOURCE_DIR, or from the current directory if that is
  // not set.
  const char* source = std::getenv("KESTREL_SOURCE_DIR");
  page << std::ifstream(
              std::string(source != nullptr ? source : ".") + "/content/rtf/fixtures/libreoffice_rich.rtf",
              std::ios::binary)
              .rdbuf();
  // A fixture that cannot be opened leaves the page empty, and an empty page would come back
  // "whole" as well. This check stops the test from passing for that reason.
  ASSERT_FALSE(page.str().empty());
  ASSERT_EQ(Put(R"([{"ID": 2, "Parent": 1, "Topic": "Pictures", "Content": )" + JsonQuoted(page.str()) + "}]")
                .exit_code,
            0);
  const TRun content = Kbtool({"get", "kb.dat", "2", "Content"});
  EXPECT_EQ(content.exit_code, 0) << content.err;
  // get ends the value with a line break of its own; it is not part of the stored page.
  EXPECT_EQ(content.out, page.str() + "\n");
  EXPECT_THAT(Kbtool({"search", "kb.dat", "tall cell", "--fields", "Content"}).out,
              HasSubstr("2\tContent\t"));
  // The PNG's hex digits and the link's instruction are not text.
  EXPECT_EQ(Kbtool({"search", "kb.dat", "89504e47", "--fields", "Content"}).out, "");
  EXPECT_EQ(Kbtool({"search", "kb.dat", "HYPERLINK", "--fields", "Content"}).out, "");
}

TEST_F(KbtoolDataTest, PutRecordsComeBackThroughListTreeAndGet) {
  // Each record brings its own edge: 2 has a Content long enough to be packed, 3 has quotes, a
  // line break and non-Latin text, 4 has explicit nulls, and 5 is its own parent with a negative
  // Sequence.
  const std::string records = R"([
    {"ID": 2, "Parent": 1, "Sequence": 2, "Topic": "Café", "Status": 17, "Content": )" +
                              JsonQuoted(LongText()) + R"(, "Modified": "2001-01-05"},
    {"ID": 3, "Parent": 1, "Sequence": 1, "Topic": "日本 – “quoted”", "Status": 2, "Content": "short {\\b x}",
     "Notes": "a \"note\"\n\ttabbed", "Code": "c\u00e9"},
    {"ID": 4, "Parent": 2, "Topic": null, "Status": null, "Content": null, "Modified": null},
    {"ID": 5, "Parent": 5, "Sequence": -7, "Topic": "own parent"}
  ])";
  const TRun put = Put(records);
  ASSERT_EQ(put.exit_code, 0) << put.err;
  EXPECT_EQ(put.out, "4 appended, 0 updated\n");

  const TRun json = Kbtool({"list", "kb.dat", "--format", "json", "--index", ""});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  TJsonValue expected = TJsonValue::Array();
  // With the primary index the list runs by ID. The root comes first and the given records follow
  // in the order of the input, so the expected array can be built by appending.
  expected.Append(FullRecord(ParseJson(R"({"ID": 1, "Parent": 0, "Topic": "Root", "Status": 1})")));
  const TJsonValue given = ParseJson(records);
  for (const TJsonValue& record : given.Items()) expected.Append(FullRecord(record));
  EXPECT_EQ(ParseJson(json.out), expected) << json.out;
  EXPECT_THAT(json.out, HasSubstr("\n  {\n    \"ID\": 1,\n    \"Parent\": 0,\n"));

  // Children follow Sequence and not ID, so 3 (Sequence 1) stands before 2 (Sequence 2). Record 4
  // has no Topic: its line is four spaces of indent, an empty caption and " [4]". Record 5 cannot
  // be reached from the root, and it is shown at the top level, once, instead of being lost or
  // followed in a circle.
  EXPECT_EQ(Kbtool({"tree", "kb.dat"}).out,
            "Root [1]\n"
            "  日本 – “quoted” [3]\n"
            "  Café [2]\n"
            "     [4]\n"
            "own parent [5]\n");

  const TRun content = Kbtool({"get", "kb.dat", "2", "Content"});
  EXPECT_EQ(content.exit_code, 0) << content.err;
  EXPECT_EQ(content.out, LongText() + "\n");
  // The field name is accepted in lower case. With --raw the stored bytes come out as they are:
  // the packed container for the long text, and the plain text for record 3, without the line
  // break that get adds otherwise.
  const TRun packed = Kbtool({"get", "kb.dat", "2", "content", "--raw"});
  EXPECT_THAT(packed.out, StartsWith(std::string("PK\x03\x04\x14", 5)));
  EXPECT_LT(packed.out.size(), LongText().size() / 4);
  EXPECT_EQ(Kbtool({"get", "kb.dat", "3", "Content", "--raw"}).out, "short {\\b x}");
  EXPECT_EQ(Kbtool({"get", "kb.dat", "3", "Notes"}).out, "a \"note\"\n\ttabbed\n");
  EXPECT_EQ(Kbtool({"get", "kb.dat", "2", "Modified"}).out, "2001-01-05\n");
  EXPECT_EQ(Kbtool({"get", "kb.dat", "5", "Sequence"}).out, "-7\n");
  EXPECT_EQ(Kbtool({"get", "kb.dat", "4", "Status"}).out, "") << "a null field prints nothing";
  EXPECT_EQ(Kbtool({"list", "kb.dat", "--filter", "ID = 2"}).out,
            kHeader + "2\t1\t2\tCafé\t17\t2001-01-05\n");

  // A caption that fits Windows-1252 is stored in it; one that does not, as UTF-8.
  const std::string data = ReadAll(dir_.File("kb.DAT"));
  EXPECT_NE(data.find("Caf\xE9"), std::string::npos);
  // The dash and the curly quotes would fit Windows-1252, but the two Japanese characters do not,
  // so the whole caption is stored as UTF-8.
  EXPECT_NE(data.find("日本 – “quoted”"), std::string::npos);
}

// A caption's control characters would reach the terminal as commands (a
// new window title, colours, a bell): list and tree show them escaped, the
// JSON form keeps them as JSON escapes.
TEST_F(KbtoolDataTest, ListAndTreeShowATopicsControlCharactersEscaped) {
  const TRun put = Put(R"([{"ID": 2, "Parent": 1, "Topic": "\u001b]0;owned\u0007\u001b[31mred\u009b1m\u007f end"}])");
  ASSERT_EQ(put.exit_code, 0) << put.err;
  const std::string shown = "\\x1B]0;owned\\x07\\x1B[31mred\\u009B1m\\x7F end";
  const TRun list = Kbtool({"list", "kb.dat", "--filter", "ID = 2"});
  EXPECT_EQ(list.out, kHeader + "2\t1\t\t" + shown + "\t\t\n");
  EXPECT_EQ(Kbtool({"tree", "kb.dat"}).out, "Root [1]\n  " + shown + " [2]\n");
  const TRun json = Kbtool({"list", "kb.dat", "--format", "json", "--filter", "ID = 2"});
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find('\x07'), std::string::npos) << json.out;
}

TEST_F(KbtoolDataTest, MemosStoredInWindows1252ShowAsUtf8) {
  ASSERT_EQ(Put(R"([{"ID": 2, "Parent": 1}])").exit_code, 0);
  ChangeRecord(2, [](engine::TEngineTable& table) {
    // The bytes E9 74 E9 are not valid UTF-8, so the memo is read as Windows-1252, where 80 is the
    // euro sign. The bytes put into Code are valid UTF-8 and must not be converted a second time.
    // With --raw the stored bytes appear unchanged.
    table.FieldByName("Notes").SetAsString("\xE9t\xE9 \x80");
    table.FieldByName("Code").SetAsString("d\xC3\xA9j\xC3\xA0");
  });
  const TJsonValue record = ParseJson(Kbtool({"list", "kb.dat", "--format", "json"}).out).Items().at(1);
  EXPECT_EQ(record.Find("Notes")->AsString(), "été €");
  EXPECT_EQ(record.Find("Code")->AsString(), "déjà");
  EXPECT_EQ(Kbtool({"get", "kb.dat", "2", "Notes", "--raw"}).out, "\xE9t\xE9 \x80");
}

TEST_F(KbtoolDataTest, PutUpdatesTheFieldsGivenOfAKnownIdAndAppendsANewOne) {
  ASSERT_EQ(
      Put(R"([{"ID": 2, "Parent": 1, "Topic": "old", "Content": "kept", "Notes": "gone", "Status": 2}])")
          .exit_code,
      0);
  const TRun again =
      Put(R"([{"ID": 2, "Topic": "new", "Notes": null, "Status": 1, "Code": ""}, {"ID": 9, "Parent": 2}])");
  // Record 2 is known, so the fields named in the input change and Content, which is not named,
  // stays. An explicit null clears Notes. Record 9 is new, and what was not given for it is null.
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, "1 appended, 1 updated\n");
  EXPECT_EQ(Kbtool({"list", "kb.dat"}).out, kHeader + "1\t0\t\tRoot\t1\t\n2\t1\t\tnew\t1\t\n9\t2\t\t\t\t\n");
  EXPECT_EQ(Kbtool({"get", "kb.dat", "2", "Content"}).out, "kept\n");
  EXPECT_EQ(Kbtool({"get", "kb.dat", "2", "Notes"}).out, "");
  const TJsonValue record = ParseJson(Kbtool({"list", "kb.dat", "--format", "json"}).out).Items().at(1);
  EXPECT_TRUE(record.Find("Code")->IsNull()) << "an empty memo holds nothing, as null";
}

TEST_F(KbtoolDataTest, BadInputIsRefusedWithItsPlaceAndChangesNothing) {
  ASSERT_EQ(Put(R"([{"ID": 2, "Parent": 1, "Topic": "kept"}])").exit_code, 0);
  // Put writes in.json anew for each case, so the file is removed before both snapshots; otherwise
  // the comparison at the end would fail because of the input file itself.
  std::filesystem::remove(dir_.File("in.json"));
  const auto before = Files();
  const std::string long_topic = std::string(251, 'x');
  // Most cases begin with a valid new record 3 and fail later, so the unchanged files prove that
  // the whole input is checked before the first record is written. In the first case the text
  // breaks off after 34 characters, hence column 35. 2147483648 is one above the largest 32-bit
  // integer, the long Topic has one byte more than its 250, and 2001 had no 29 February.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"([{"ID": 3, "Parent": 1}, {"ID": 4,)", "line 1, column 35"},
      {R"([{"ID": 3}, {"ID": 2, "Titel": "x"}])", "unknown field \"Titel\""},
      {R"([{"ID": 3}, {"ID": 2, "Parent": "1"}])", "Parent must be a whole number"},
      {R"([{"ID": 3}, {"ID": 2, "Parent": 1.5}])", "Parent must be a whole number"},
      {R"([{"ID": 3}, {"ID": 2, "Status": 2147483648}])", "Status must be a whole number"},
      {R"([{"ID": 3}, {"ID": 2, "Topic": 7}])", "Topic must be a string"},
      {R"([{"ID": 3}, {"ID": 2, "Topic": ")" + long_topic + R"("}])", "longer than the field's 250 bytes"},
      {R"([{"ID": 3}, {"ID": 2, "Topic": "a\u0000b"}])", "NUL"},
      {R"([{"ID": 3}, {"ID": 2, "Content": ["x"]}])", "Content must be a string"},
      {R"([{"ID": 3}, {"ID": 2, "Modified": "2001-02-29"}])", "Modified must be a date"},
      {R"([{"ID": 3}, {"ID": 2, "Modified": "5.1.2001"}])", "Modified must be a date"},
      {R"([{"ID": 3}, {"ID": null}])", "ID cannot be null"},
      {R"([{"ID": 3}, {"ID": 3}])", "ID 3 is given a second time"},
      {R"([{"ID": 3}, 7])", "each record must be a JSON object"},
      {R"({"ID": 3})", "must be a JSON array"},
      {"[{\"ID\": 3, \"Topic\": \"\xFF\"}]", "not valid UTF-8"},
  };
  for (const auto& [json, problem] : cases) {
    SCOPED_TRACE(json.substr(0, 80));
    const TRun run = Put(json);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(problem));
    EXPECT_THAT(run.err, HasSubstr("line "));
    EXPECT_THAT(run.err, HasSubstr("no record was changed"));
  }
  std::filesystem::remove(dir_.File("in.json"));
  const TRun missing = Kbtool({"put", "kb.dat", "none.json"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.err, HasSubstr("Cannot read none.json"));
  EXPECT_TRUE(Files() == before) << "the files changed";
}

TEST_F(KbtoolDataTest, PutSharesTheKnowledgeBaseWithAnOpenEditorUnlessExclusive) {
  engine::TFileSession session;
  engine::TEngineTable editor(session);
  editor.SetDatabaseName(dir_.Path());
  editor.SetTableName("kb.dat");
  // The table stays open in this process while the tool runs as another one, so the two really
  // share the files.
  editor.Open();
  Write("in.json", R"([{"ID": 2, "Parent": 1}])");
  const TRun shared = Kbtool({"put", "kb.dat", "in.json"});
  EXPECT_EQ(shared.exit_code, 0) << shared.err;
  const TRun exclusive = Kbtool({"put", "kb.dat", "in.json", "--exclusive"});
  EXPECT_EQ(exclusive.exit_code, 1);
  EXPECT_THAT(exclusive.err, StartsWith("Engine Error # "));
  // The editor's table was opened when the root was the only record; Refresh lets it see the one
  // that the tool has added since.
  editor.Refresh();
  EXPECT_EQ(editor.RecordCount(), 2u);
  editor.Close();
  // With the editor closed, exclusive access succeeds. Record 2 is there from the shared run, so
  // this run updates it instead of appending.
  EXPECT_EQ(Kbtool({"put", "kb.dat", "in.json", "--exclusive"}).out, "0 appended, 1 updated\n");
}

TEST_F(KbtoolDataTest, GetAndListRefuseWhatTheyCannotShow) {
  ASSERT_EQ(Put(R"([{"ID": 2, "Parent": 1}])").exit_code, 0);
  ChangeRecord(2, [](engine::TEngineTable& table) {
    table.FieldByName("Content").SetAsString(std::string("PK\x03\x04\x14", 5) + "no container");
  });
  // Standard output must stay empty in each case. For the JSON list that means that nothing of the
  // readable root record is printed before the damaged record 2 is met.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"get", "kb.dat", "2", "Content"}, "Content of record 2 is a damaged container"},
      {{"list", "kb.dat", "--format", "json"}, "Content of record 2 is a damaged container"},
      {{"get", "kb.dat", "7", "Topic"}, "no record with ID 7"},
      {{"get", "kb.dat", "2", "Titel"}, "no field 'Titel'"},
      {{"get", "kb.dat", "2", "Parent", "--raw"}, "Parent is none"},
      {{"tree", "none.dat"}, "Engine Error # "},
  };
  for (const auto& [arguments, problem] : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const TRun run = Kbtool(arguments);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(problem));
  }
  // --raw does not unpack, so it still gives access to the stored bytes of a Content that get
  // refuses otherwise.
  EXPECT_EQ(Kbtool({"get", "kb.dat", "2", "Content", "--raw"}).out,
            std::string("PK\x03\x04\x14", 5) + "no container");
}

TEST_F(KbtoolDataTest, DeleteRefusesARecordWithChildrenAndDeletesASubtreeChildrenFirst) {
  // Below 1 are 2 and 6; below 2 are 4 (Sequence 1) and 3 (Sequence 2); below 3 is 5. Record 7 is
  // its own parent and lies outside the subtree that is deleted.
  ASSERT_EQ(Put(R"([{"ID": 2, "Parent": 1, "Sequence": 1}, {"ID": 3, "Parent": 2, "Sequence": 2},
                    {"ID": 4, "Parent": 2, "Sequence": 1}, {"ID": 5, "Parent": 3}, {"ID": 6, "Parent": 1},
                    {"ID": 7, "Parent": 7}])")
                .exit_code,
            0);
  const auto before = Files();
  const TRun refused = Kbtool({"delete", "kb.dat", "2"});
  EXPECT_EQ(refused.exit_code, 1);
  // Direct children are counted, 3 and 4; the grandchild 5 is not.
  EXPECT_THAT(refused.err, HasSubstr("has 2 child record(s); nothing was deleted"));
  const TRun unknown = Kbtool({"delete", "kb.dat", "99", "--subtree"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_THAT(unknown.err, HasSubstr("no record with ID 99"));
  EXPECT_TRUE(Files() == before) << "the files changed";

  const std::string whole = Kbtool({"list", "kb.dat", "--format", "json", "--index", ""}).out;
  const std::string tree = Kbtool({"tree", "kb.dat"}).out;
  const TRun subtree = Kbtool({"delete", "kb.dat", "2", "--subtree"});
  EXPECT_EQ(subtree.exit_code, 0) << subtree.err;
  // The IDs are printed in the order of deletion, children before their parent and siblings by
  // Sequence: 4, then 5 before its parent 3, and 2 last. A run that stopped halfway would leave no
  // record whose parent is already gone.
  EXPECT_THAT(subtree.out,
              ::testing::MatchesRegex("4\n5\n3\n2\nkept in \\./(DDeleted-[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}"
                                      "\\.DAT); importing it brings them back\n"));
  EXPECT_EQ(Kbtool({"tree", "kb.dat"}).out, "Root [1]\n   [6]\n [7]\n");

  // Cuts the file name out of the last line: from behind "./" up to the semicolon, the 2 being the
  // length of "./".
  const std::string kept =
      subtree.out.substr(subtree.out.find("./") + 2, subtree.out.find(";") - subtree.out.find("./") - 2);
  EXPECT_EQ(Kbtool({"count", kept}).out, "4\n");
  const TRun back = Kbtool({"import", "kb.dat", kept});
  EXPECT_EQ(back.exit_code, 0) << back.err;
  EXPECT_THAT(back.out, HasSubstr("0 updated, 4 appended, 0 unchanged\n"));
  EXPECT_EQ(Kbtool({"tree", "kb.dat"}).out, tree);
  EXPECT_EQ(Kbtool({"list", "kb.dat", "--format", "json", "--index", ""}).out, whole)
      << "the same IDs and Parents";

  // Deleted again the same day: the first copies stay, the next table takes these.
  const TRun again = Kbtool({"delete", "kb.dat", "4"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_THAT(again.out, HasSubstr("_2.DAT; importing it brings them back\n"));
  EXPECT_EQ(Kbtool({"count", kept}).out, "4\n");
}

TEST_F(KbtoolDataTest, ADeleteWhoseRecordsCannotBeKeptDeletesNothing) {
  ASSERT_EQ(Put(R"([{"ID": 2, "Parent": 1}, {"ID": 3, "Parent": 2}])").exit_code, 0);
  // The day's table cannot be read: a directory holds its data file's name.
  const std::time_t now = std::time(nullptr);
  // tm_year counts from 1900 and tm_mon from 0, so 5 January 2001 is held as 101, 0, 5 and needs
  // the additions below. The date is the local one, as the directory has to carry the name that
  // the tool picks for today.
  std::tm today{};
  localtime_r(&now, &today);
  const std::string kept = schema::DatedTableName(schema::kDeletedTableStem, today.tm_year + 1900,
                                                  today.tm_mon + 1, today.tm_mday);
  std::filesystem::create_directory(dir_.File(kept + ".DAT"));
  const auto before = Files();
  const TRun run = Kbtool({"delete", "kb.dat", "2", "--subtree"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_THAT(run.err, HasSubstr("The records could not be kept in " + kept + " ("));
  EXPECT_THAT(run.err, HasSubstr("; nothing was deleted."));
  // The copies are written before the first record is deleted. When keeping them fails, both
  // records are still there and no ID has been printed.
  EXPECT_TRUE(Files() == before) << "the files changed";
}

TEST_F(KbtoolDataTest, ExportNewAndImportMoveRecordsBetweenKnowledgeBases) {
  // export-new takes the records with Status 17, here 2 and 3, and leaves out 4 with Status 2.
  ASSERT_EQ(Put(R"([{"ID": 2, "Parent": 1, "Topic": "changed", "Status": 17, "Notes": "source notes",
                     "Code": "source code", "Example": "source example", "Sequence": 3, "Modified": "2001-10-01"},
                    {"ID": 3, "Parent": 2, "Topic": "brand new", "Status": 17, "Content": )" +
                JsonQuoted(LongText()) + R"(, "Notes": "n3", "Code": "c3"},
                    {"ID": 4, "Parent": 1, "Topic": "not new", "Status": 2}])")
                .exit_code,
            0);
  // A missing target directory is an error; the tool does not create it.
  const TRun nowhere = Kbtool({"export-new", "kb.dat", "--dir", "out"});
  EXPECT_EQ(nowhere.exit_code, 1);
  EXPECT_THAT(nowhere.err, HasSubstr("There is no directory out"));
  std::filesystem::create_directory(dir_.File("out"));
  const TRun exported = Kbtool({"export-new", "kb.dat", "--dir", "out"});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_THAT(exported.out, ::testing::MatchesRegex("out/DUpdate-[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}\\.DAT\n"));
  const std::string update = exported.out.substr(0, exported.out.size() - 1);
  EXPECT_EQ(Kbtool({"list", update, "--index", ""}).out,
            kHeader + "2\t1\t3\tchanged\t17\t2001-10-01\n3\t2\t\tbrand new\t17\t\n");
  EXPECT_EQ(Kbtool({"get", update, "3", "Content", "--raw"}).out,
            Kbtool({"get", "kb.dat", "3", "Content", "--raw"}).out)
      << "a packed Content stays packed";

  ASSERT_EQ(Kbtool({"create", "other.dat"}).exit_code, 0);
  // other.dat knows ID 2 with older values but not ID 3, so the import has one record to update
  // and one to append.
  ASSERT_EQ(Put(R"([{"ID": 2, "Parent": 1, "Topic": "old", "Notes": "kept notes", "Code": "kept code"}])",
                "other.dat")
                .exit_code,
            0);
  // The snapshot is taken after the last Put, so in.json is the same in both and a difference
  // could come from the dry run alone.
  const auto before = Files();
  const TRun dry = Kbtool({"import", "other.dat", update, "--dry-run"});
  ASSERT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_TRUE(Files() == before) << "a dry run changed a file";
  const TRun imported = Kbtool({"import", "other.dat", update});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_THAT(imported.out, ::testing::MatchesRegex("1 updated, 1 appended, 0 unchanged\n"
                                                    "The replaced records are kept in DReplaced-[-0-9]+ "
                                                    "\\(\\./DReplaced-[-0-9]+\\.DAT\\); importing it brings "
                                                    "them back\\.\n"));
  EXPECT_THAT(dry.out,
              ::testing::MatchesRegex("1 updated, 1 appended, 0 unchanged\n"
                                      "Dry run: nothing was changed\\. The replaced records would be "
                                      "kept in DReplaced-[-0-9]+\\.\n"));

  TJsonValue records = ParseJson(Kbtool({"list", "other.dat", "--format", "json", "--index", ""}).out);
  ASSERT_EQ(records.Items().size(), 3u);
  // An update replaces Topic, Example and Modified but leaves the Notes and Code that the target
  // already had. The appended record 3 has nothing to keep and takes over its Notes and Code from
  // the source. These references point into records, which must stay alive as long as they are
  // used.
  const TJsonValue& known = records.Items()[1];
  EXPECT_EQ(known.Find("Topic")->AsString(), "changed");
  EXPECT_EQ(known.Find("Example")->AsString(), "source example");
  EXPECT_EQ(known.Find("Modified")->AsString(), "2001-10-01");
  EXPECT_EQ(known.Find("Notes")->AsString(), "kept notes");
  EXPECT_EQ(known.Find("Code")->AsString(), "kept code");
  const TJsonValue& fresh = records.Items()[2];
  EXPECT_EQ(fresh.Find("Content")->AsString(), LongText());
  EXPECT_EQ(fresh.Find("Notes")->AsString(), "n3");
  EXPECT_EQ(fresh.Find("Code")->AsString(), "c3");
  EXPECT_EQ(Kbtool({"tree", "other.dat"}).out, "Root [1]\n  changed [2]\n    brand new [3]\n");

  // A second export of the day replaces the first.
  ASSERT_EQ(Put(R"([{"ID": 3, "Status": 1}])").exit_code, 0);
  EXPECT_EQ(Kbtool({"export-new", "kb.dat", "--dir", "out"}).out, exported.out);
  // Record 3 no longer has Status 17, so just record 2 is left in the new export. A count of 2
  // would mean that the earlier file had been kept or added to.
  EXPECT_EQ(Kbtool({"count", update}).out, "1\n");
  const TRun self = Kbtool({"import", "kb.dat", "kb.dat"});
  EXPECT_EQ(self.exit_code, 1);
  EXPECT_THAT(self.err, HasSubstr("is the knowledge base itself"));
}

TEST_F(KbtoolDataTest, AKnowledgeBaseInAnotherDirectoryIsThatOneNotTheOneHere) {
  std::filesystem::create_directory(dir_.File("sub"));
  // The order matters: create must make sub/kb.dat before put opens it. in.json lies in the
  // working directory and not in sub, so the input path does not follow the knowledge base's
  // directory.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"create", "sub/kb.dat", "--empty"}, {"put", "sub/kb.dat", "in.json"}}) {
    Write("in.json", R"([{"ID": 5, "Topic": "in sub"}])");
    const TRun run = Kbtool(arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  EXPECT_TRUE(std::filesystem::exists(dir_.File("sub/kb.DAT")));
  EXPECT_EQ(Kbtool({"count", "sub/kb.dat"}).out, "1\n");
  EXPECT_EQ(Kbtool({"list", "sub/kb.dat"}).out, kHeader + "5\t\t\tin sub\t\t\n");
  // Record 5 has no Parent and there is no root above it, so tree shows it at the top level.
  EXPECT_EQ(Kbtool({"tree", "sub/kb.dat"}).out, "in sub [5]\n");
  EXPECT_EQ(Kbtool({"tree", "kb.dat"}).out, "Root [1]\n") << "the one here is untouched";
}

}  // namespace
}  // namespace kestrel::tools
