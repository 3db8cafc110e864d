#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

#include "engine/testing/temp_dir.h"
#include "tools/kbtool_harness.h"

namespace kestrel::tools {
namespace {

using engine::test_support::TTempDir;
using test_support::ReadAll;
using test_support::RunKbtool;

std::string Fixture(const std::string& name) {
  const char* source = std::getenv("KESTREL_SOURCE_DIR");
  return std::string(source ? source : ".") + "/import/fixtures/" + name;
}

void MakeDatabase(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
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
    std::filesystem::remove_all(dir.File("kb"));
    std::filesystem::create_directory(dir.File("kb"));
    ASSERT_EQ(RunKbtool(dir.Path(), {"create", "kb/kb.DAT"}).exit_code, 0);
    const auto imported = RunKbtool(dir.Path(), {c.command, "kb/kb.DAT", c.source, "--under", "1"});
    EXPECT_EQ(imported.exit_code, 0) << imported.err;
    EXPECT_TRUE(imported.out.starts_with(c.report_start)) << imported.out;
    EXPECT_EQ(RunKbtool(dir.Path(), {"tree", "kb/kb.DAT"}).out, ReadAll(Fixture(c.expected_tree))) << c.source;
    EXPECT_EQ(RunKbtool(dir.Path(), {"check", "kb/kb.DAT"}).exit_code, 0);
  }
}

TEST(KbtoolImport, RefusalsExitWithTheMessageAndChangeNothing) {
  TTempDir dir;
  MakeDatabase(dir.File("cycle.ctb"),
               ReadAll(Fixture("sample.ctb.sql")) + "UPDATE children SET father_id = 12 WHERE node_id = 10;");
  ASSERT_EQ(RunKbtool(dir.Path(), {"create", "kb.DAT"}).exit_code, 0);
  struct TCase {
    std::vector<std::string> arguments;
    int exit_code;
    std::string err;
  };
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
  EXPECT_EQ(RunKbtool(dir.Path(), {"tree", "kb.DAT"}).out, "Root [1]\n");
  const auto usage = RunKbtool(dir.Path(), {"import-md", "kb.DAT"});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_EQ(RunKbtool(dir.Path(), {"import-ctb", "--help"}).out.substr(0, 45),
            "usage: kbtool import-ctb KB FILE [--under ID]");
}

}  // namespace
}  // namespace kestrel::tools
