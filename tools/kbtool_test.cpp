// kbtool as a user runs it: the built executable in a temporary directory,
// its standard output, standard error and exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/file_session.h"
#include "engine/testing/temp_dir.h"
#include "tools/kbtool_harness.h"

namespace kestrel::tools {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using test_support::ReadAll;
using test_support::TRun;

class KbtoolTest : public ::testing::Test {
 protected:
  // Runs kbtool with `arguments` in the temporary directory.
  TRun Kbtool(const std::vector<std::string>& arguments) {
    return test_support::RunKbtool(dir_.Path(), arguments);
  }

  // The knowledge base's files and their contents.
  std::vector<std::pair<std::string, std::string>> Files() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with(".")) files.emplace_back(name, ReadAll(entry.path().string()));
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  struct TTopic {
    int32_t id;
    int32_t parent;
    int32_t sequence;
    std::string topic;
    double modified;  // 0: left null
  };

  // Adds records through the table object, as the editor would.
  void AddRecords(const std::vector<TTopic>& topics) {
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
      table.FieldByName("Status").SetAsInteger(2);
      if (topic.modified != 0) table.FieldByName("Modified").SetAsDateTime(topic.modified);
      table.Post();
    }
    table.Close();
  }

  engine::test_support::TTempDir dir_;
};

const std::string kHeader = "ID\tParent\tSequence\tTopic\tStatus\tModified\n";

TEST_F(KbtoolTest, CreateMakesTheRootRecordThatListAndCountShow) {
  const TRun create = Kbtool({"create", "kb.dat"});
  ASSERT_EQ(create.exit_code, 0) << create.err;
  EXPECT_EQ(create.err, "");

  const TRun list = Kbtool({"list", "kb.dat"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(list.out, std::string(kHeader) + "1\t0\t\tRoot\t1\t\n");

  const TRun primary = Kbtool({"list", "kb.dat", "--index", ""});
  EXPECT_EQ(primary.exit_code, 0) << primary.err;
  EXPECT_EQ(primary.out, list.out);

  EXPECT_EQ(Kbtool({"count", "kb.dat"}).out, "1\n");
  EXPECT_EQ(Kbtool({"count", "kb.dat", "--filter", "Status = 1"}).out, "1\n");
  EXPECT_EQ(Kbtool({"count", "kb.dat", "--filter", "Status = 2"}).out, "0\n");
  EXPECT_EQ(Kbtool({"list", "kb.dat", "--filter", "Topic = 'root'", "--filter-options", "1"}).out, list.out);
  EXPECT_EQ(Kbtool({"list", "kb.dat", "--filter", "Topic = 'root'"}).out, kHeader);
}

TEST_F(KbtoolTest, ListFollowsTheChosenIndexAndFilter) {
  ASSERT_EQ(Kbtool({"create", "kb.dat"}).exit_code, 0);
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
  EXPECT_EQ(sound.out, "sound: 3 records, 3 indexes, 0 memos\n");

  {
    std::fstream index(dir_.File("kb.IDX"), std::ios::in | std::ios::out | std::ios::binary);
    index.seekp(4096);
    index << std::string(600, '\xff');
  }
  const TRun corrupt = Kbtool({"check", "kb.dat"});
  EXPECT_EQ(corrupt.exit_code, 1);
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
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"create", "kb.dat"},
        std::vector<std::string>{"create", "kb.dat", "--empty"}}) {
    const TRun again = Kbtool(arguments);
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.out, "");
    EXPECT_THAT(again.err, HasSubstr("exists already"));
  }
  EXPECT_EQ(Files(), before);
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
    EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1) << "one line: " << bad.err;
  }
}

TEST_F(KbtoolTest, UsageErrorsExitTwo) {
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

TEST_F(KbtoolTest, HelpGoesToStandardOutput) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--help"}, "usage: kbtool COMMAND KB"},
      {{"create", "--help"}, "--empty"},
      {{"info", "--help"}, "usage: kbtool info KB"},
      {{"list", "--help"}, "--filter-options N"},
      {{"count", "kb.dat", "--help"}, "usage: kbtool count KB"},
      {{"check", "--help"}, "every index"},
      {{"repair", "--help"}, "closed\neverywhere"},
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
  EXPECT_THAT(info.out, HasSubstr("records: 1\n"));
  EXPECT_THAT(info.out, HasSubstr("  format version\t3\n"));
  EXPECT_THAT(info.out, HasSubstr("  next record number\t2\n"));
  EXPECT_THAT(info.out, HasSubstr("  fields\t10 (4 memo)\n"));
  EXPECT_THAT(info.out, HasSubstr("  3\tTopic\tstring\t250\n"));
  EXPECT_THAT(info.out, HasSubstr("  10\tModified\tdate\n"));
  EXPECT_THAT(info.out, HasSubstr("ParentTopic\tParent;Sequence\n"));
  EXPECT_THAT(info.out, Not(HasSubstr("missing")));
}

}  // namespace
}  // namespace kestrel::tools
