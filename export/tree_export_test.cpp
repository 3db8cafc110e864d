// The folder exports on knowledge bases made here through the engine: a
// chain of topics deeper than any folder tree can mirror, and an export
// stopped by its progress callback.
#include "export/tree_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/testing/temp_dir.h"
#include "export/topic_source.h"
#include "schema/topic_table_creation.h"

namespace kestrel::exporting {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

class TreeExportTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (table_.Active()) table_.Close();
  }

  // Topics 1..count, each the child of the one before when `chain`, else all at the top.
  void Make(int count, bool chain) {
    ASSERT_TRUE(schema::CreateTopicTable(dir_.Path() + "/", "kb.dat", session_));
    table_.SetDatabaseName(dir_.Path() + "/");
    table_.SetTableName("kb.dat");
    table_.Open();
    for (int id = 1; id <= count; ++id) {
      table_.Append();
      table_.FieldByName("ID").SetAsInteger(id);
      table_.FieldByName("Parent").SetAsInteger(chain ? id - 1 : 0);
      table_.FieldByName("Sequence").SetAsInteger(id);
      table_.FieldByName("Topic").SetAsString("Topic " + std::to_string(id));
      table_.Post();
    }
  }

  testing::TTempDir dir_;
  engine::TFileSession session_;
  engine::TEngineTable table_{session_};
};

TEST_F(TreeExportTest, AChainDeeperThanAnyFolderTreeIsPagesForHtmlAndAClearErrorForMarkdown) {
  Make(3000, true);
  TTopicSource source(table_, std::nullopt);
  const TExportReport report = ExportHtml(source, dir_.File("html"));
  EXPECT_EQ(report.topics, 3000u);
  std::ifstream in(dir_.File("html/index.html"));
  std::stringstream index;
  index << in.rdbuf();
  EXPECT_EQ(Count(index.str(), "<ul>"), 3000u);
  EXPECT_EQ(Count(index.str(), "</ul>"), 3000u);
  // Its page links to its nearest parents only.
  EXPECT_LT(fs::file_size(dir_.File("html/topics/topic-3000.html")), 2000u);

  try {
    ExportMarkdown(source, dir_.File("md"));
    ADD_FAILURE() << "a folder tree 3000 deep was made";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("Topic 1/Topic 2/Topic 3"));
  }
}

TEST_F(TreeExportTest, AProgressThatSaysStopEndsTheExportAfterThatTopic) {
  Make(50, false);
  TTopicSource source(table_, std::nullopt);
  std::vector<size_t> told;
  const TExportReport report = ExportMarkdown(source, dir_.File("md"), [&](size_t done, size_t total) {
    EXPECT_EQ(total, 50u);
    told.push_back(done);
    return done < 3;
  });
  EXPECT_TRUE(report.cancelled);
  EXPECT_EQ(report.topics, 3u);
  EXPECT_EQ(told, (std::vector<size_t>{1, 2, 3}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.File("md")), {}), 3);
}

}  // namespace
}  // namespace kestrel::exporting
