/*
 * Runs whole searches against a real table in a temporary directory and compares the hits with
 * offsets worked out by hand. The fixture creates an empty knowledge base for each test; Add fills
 * it through a table of its own, Search runs to the end and collects the matches, and Found
 * shortens them to strings that are easy to compare. Tests of cancelling and stepping drive
 * TKnowledgeSearch directly, because they need its callbacks and its state between calls.
 */
#include "search/knowledge_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/testing/temp_dir.h"
#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"
#include "schema/tutor_content.h"

namespace kestrel::search {
namespace {

// One row to store. A page left as nullopt is never assigned, so the search meets a memo that was
// not written; such pages must give neither a hit nor an error.
struct TRecord {
  int32_t id;
  std::string topic;
  std::optional<std::string> content;  // stored as the Tutor page stores it
  std::optional<std::string> example;
  std::optional<std::string> notes;
};

std::string Rtf(const std::string& body) {
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\pard " + body + "\\par}";
}

// A long text, so that the Tutor page stores it packed.
std::string LongRtf(const std::string& body) { return Rtf(std::string(1200, 'z') + "\\par " + body); }

// The default field list is taken from a fresh TSearchQuery, so tests that name no fields follow
// the default of the search itself.
TSearchQuery Query(std::string text, TMatchOptions options = {},
                   std::vector<TSearchField> fields = TSearchQuery{}.fields) {
  TSearchQuery query;
  query.text = std::move(text);
  query.options = options;
  query.fields = std::move(fields);
  return query;
}

class KnowledgeSearchTest : public ::testing::Test {
 protected:
  // The engine session has to run before the table is created, and it also serves the searches,
  // which are given no session of their own.
  void SetUp() override {
    engine::TFileSession::Start();
    ASSERT_TRUE(schema::CreateTopicTable(Directory(), "kb.dat"));
  }
  void TearDown() override { engine::TFileSession::End(); }
  std::string Directory() const { return dir_.Path() + "/"; }

  // With `raw_content` the Content bytes go in unchanged, which is how damaged containers get into
  // the table; otherwise they pass through StoredTutorContent.
  void Add(const std::vector<TRecord>& records, bool raw_content = false) {
    engine::TEngineTable table;
    table.SetDatabaseName(Directory());
    table.SetTableName("kb.dat");
    table.Open();
    for (const TRecord& record : records) {
      table.Append();
      table.FieldByName(schema::kFieldId).SetAsInteger(record.id);
      table.FieldByName(schema::kFieldParent).SetAsInteger(0);
      table.FieldByName(schema::kFieldTopic).SetAsString(record.topic);
      if (record.content) {
        table.FieldByName(schema::kFieldContent)
            .SetAsString(raw_content ? *record.content : schema::StoredTutorContent(*record.content));
      }
      if (record.example) table.FieldByName(schema::kFieldExample).SetAsString(*record.example);
      if (record.notes) table.FieldByName(schema::kFieldNotes).SetAsString(*record.notes);
      table.Post();
    }
    table.Close();
  }

  std::vector<TSearchMatch> Search(TSearchQuery query) {
    TKnowledgeSearch search(Directory(), "kb.dat", std::move(query));
    std::vector<TSearchMatch> matches;
    search.OnMatch = [&](const TSearchMatch& match) { matches.push_back(match); };
    search.Run();
    EXPECT_TRUE(search.Finished());
    return matches;
  }

  // Gives "id field offset", with " error" added for an unreadable page, as in "2 Content 12" or
  // "1 Content 0 error". The 0 of an error is the untouched default, not a place in the text.
  static std::vector<std::string> Found(const std::vector<TSearchMatch>& matches) {
    std::vector<std::string> found;
    for (const TSearchMatch& m : matches) {
      found.push_back(std::to_string(m.id) + " " + std::string(FieldName(m.field)) + " " +
                      std::to_string(m.offset) + (m.error.empty() ? "" : " error"));
    }
    return found;
  }

  testing::TTempDir dir_;
};

TEST_F(KnowledgeSearchTest, FindsTheTextInEveryKindOfField) {
  // Offsets count plain text, not RTF. "Grafting an " is 12 units, and the group that splits the
  // word leaves no gap in it. In the long page 1200 letters, one unit for the paragraph end and
  // "The " give 1205. The hidden group in Notes is skipped, so the blank after it is unit 0 and
  // the hit is at 1.
  Add({{1, "Root", std::nullopt, std::nullopt, std::nullopt},
       {2, "Apple trees", Rtf("Grafting an {\\b ap}ple"), "plain apple memo", Rtf("no fruit here")},
       {3, "Pears", LongRtf("The APPLE of my eye"), std::nullopt, Rtf("{\\*\\hidden apple} apple")}});
  const std::vector<TSearchMatch> matches = Search(Query("apple"));
  EXPECT_EQ(Found(matches), (std::vector<std::string>{"2 Topic 0", "2 Content 12", "2 Example 6",
                                                      "3 Content 1205", "3 Notes 1"}));
  const TSearchMatch& packed = matches[3];
  EXPECT_EQ(packed.caption, "Pears");
  EXPECT_EQ(packed.before, "The ");
  EXPECT_EQ(packed.match, "APPLE");
  EXPECT_EQ(packed.after, " of my eye");
}

TEST_F(KnowledgeSearchTest, HonoursCaseWholeWordsAndTheChosenFields) {
  // The caption is stored in code page 1252 while the queries are UTF-8, so both must be decoded
  // before they can match. The Content reads "café cafe cafés": the unaccented word at 5 is no
  // hit, and the one at 10 fails as a whole word because an s follows.
  Add({{1, "Caf\xe9 CAF\xc9", Rtf("caf\\'e9 cafe caf\\'e9s"), std::nullopt, Rtf("caf\\'e9")}});
  EXPECT_EQ(Found(Search(Query("caf\xc3\xa9"))),
            (std::vector<std::string>{"1 Topic 0", "1 Topic 5", "1 Content 0", "1 Content 10", "1 Notes 0"}));
  EXPECT_EQ(Found(Search(Query("CAF\xc3\x89", {.match_case = true, .whole_words = false}))),
            (std::vector<std::string>{"1 Topic 5"}));
  EXPECT_EQ(Found(Search(
                Query("caf\xc3\xa9", {.match_case = false, .whole_words = true}, {TSearchField::kContent}))),
            (std::vector<std::string>{"1 Content 0"}));
}

TEST_F(KnowledgeSearchTest, TheContextIsTheMatchsLineCutToFortyCharactersEitherSide) {
  const std::string left(50, 'l');
  const std::string right(45, 'r');
  // "line before" and its line end take 12 units and the left run 50, so the match is at 62. Both
  // runs exceed 40 and get an ellipsis. In Notes the context reaches the ends of the text, so
  // there is none, and the tabs come back as blanks.
  Add({{1, "t", std::nullopt, "line before\n" + left + "needle" + right + "\nline after", "\tneedle\tx"}});
  const std::vector<TSearchMatch> matches = Search(Query("needle"));
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].before, "\xe2\x80\xa6" + std::string(40, 'l'));
  EXPECT_EQ(matches[0].after, std::string(40, 'r') + "\xe2\x80\xa6");
  EXPECT_EQ(matches[0].offset, 12u + 50u);
  EXPECT_EQ(matches[1].before, " ");
  EXPECT_EQ(matches[1].after, " x");
}

TEST_F(KnowledgeSearchTest, ABrokenPageIsReportedAndTheSearchGoesOn) {
  // The second page breaks off at its bad escape after "find " was already extracted; that partial
  // text must not produce a hit, only the error. The intact pages behind each failure show that
  // the search goes on.
  Add({{1, "Damaged container", std::string("PK\x03\x04\x14", 5) + "not a zip at all, find me",
        Rtf("find me in the example"), std::nullopt},
       {2, "Bad escape", "{\\rtf1 find \\'zz}", std::nullopt, Rtf("find")},
       {3, "Fine", Rtf("find"), std::nullopt, std::nullopt}},
      /*raw_content=*/true);
  const std::vector<TSearchMatch> matches = Search(Query("find"));
  EXPECT_EQ(Found(matches), (std::vector<std::string>{"1 Content 0 error", "1 Example 0", "2 Content 0 error",
                                                      "2 Notes 0", "3 Content 0"}));
  EXPECT_FALSE(matches[0].error.empty());
  EXPECT_NE(matches[2].error.find("RTF"), std::string::npos) << matches[2].error;
}

// Each way a packed text can be damaged gives its own reason, and the
// record's other pages are still searched.
TEST_F(KnowledgeSearchTest, ADamagedPackedTextGivesTheContainersReason) {
  const std::string packed = schema::StoredTutorContent(LongRtf("find"));
  // The signature of a ZIP central directory entry. The offsets patched below count from here:
  // method at 10, CRC-32 at 16, compressed size at 20, name at 46.
  const size_t central = packed.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  const auto changed = [&](size_t at, char byte) {
    std::string damaged = packed;
    damaged[at] = byte;
    return damaged;
  };
  struct TCase {
    const char* label;
    std::string stored;
    const char* error;
  };
  // Each case changes one thing, so that its message can be tied to one check. Byte 22 is the
  // third of the little-endian size, so 0x7f there puts the size above 8 million bytes, far past
  // the end. Flipping the lowest bit of the CRC makes it differ whatever it was.
  const std::vector<TCase> cases = {
      {"no directory", std::string(schema::kContainerSignature) + "find, but no container",
       "Incomplete Zip File"},
      {"data cut short before the directory", packed.substr(0, 60) + packed.substr(central),
       "The packed text has no intact member."},
      {"compressed size beyond the end", changed(central + 22, '\x7f'), "Premature end of file reached"},
      {"CRC-32 does not match", changed(central + 16, static_cast<char>(packed[central + 16] ^ 1)),
       "The packed text has no intact member."},
      {"member of another name", changed(central + 46, 'X'), "The packed text has no intact member."},
      {"unknown method", changed(central + 10, '\x63'), "The packed text has no intact member."},
  };
  std::vector<TRecord> records;
  for (size_t i = 0; i < cases.size(); ++i) {
    records.push_back({static_cast<int32_t>(i + 1), "t", cases[i].stored, Rtf("find"), std::nullopt});
  }
  Add(records, /*raw_content=*/true);
  const std::vector<TSearchMatch> matches =
      Search(Query("find", {}, {TSearchField::kContent, TSearchField::kExample}));
  ASSERT_EQ(matches.size(), 2 * cases.size());
  // Each record yields its Content error and then its Example hit, so case 3, the CRC, is found at
  // matches 6 and 7.
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(matches[2 * i].field, TSearchField::kContent);
    EXPECT_EQ(matches[2 * i].error, cases[i].error);
    EXPECT_EQ(matches[2 * i + 1].field, TSearchField::kExample);
    EXPECT_TRUE(matches[2 * i + 1].error.empty());
  }
}

TEST_F(KnowledgeSearchTest, CancelStopsBeforeTheNextRecordAndClosesTheTable) {
  std::vector<TRecord> records;
  for (int32_t id = 1; id <= 50; ++id) records.push_back({id, "hit " + std::to_string(id), {}, {}, {}});
  Add(records);
  TKnowledgeSearch search(Directory(), "kb.dat", Query("hit"));
  std::vector<int32_t> ids;
  search.OnMatch = [&](const TSearchMatch& match) {
    ids.push_back(match.id);
    // Cancelling from inside the callback lets record 3 be completed and counted, which is why the
    // progress below ends at 3 while the total stays 50.
    if (match.id == 3) search.Cancel();
  };
  uint32_t last_done = 0;
  search.OnProgress = [&](uint32_t done, uint32_t total) {
    EXPECT_EQ(total, 50u);
    last_done = done;
  };
  search.Run();
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(last_done, 3u);
  EXPECT_TRUE(search.Cancelled());
  EXPECT_FALSE(search.Step(10));
  // Closed: the knowledge base opens exclusively again.
  engine::TEngineTable table;
  table.SetDatabaseName(Directory());
  table.SetTableName("kb.dat");
  // An exclusive open needs every other table on the file closed. `search` is still alive here, so
  // it is the end of the search that closed its table, not the destructor.
  table.SetExclusive(true);
  EXPECT_NO_THROW(table.Open());
}

TEST_F(KnowledgeSearchTest, StepsReportProgressAndBadQueriesAreRefused) {
  std::vector<TRecord> records;
  for (int32_t id = 1; id <= 10; ++id) records.push_back({id, "t", {}, {}, {}});
  Add(records);
  TKnowledgeSearch search(Directory(), "kb.dat", Query("t"));
  std::vector<uint32_t> progress;
  search.OnProgress = [&](uint32_t done, uint32_t) { progress.push_back(done); };
  // Ten records in steps of four: the third step reads two, meets the end and returns false, but
  // still reports its progress.
  while (search.Step(4)) {
  }
  EXPECT_EQ(progress, (std::vector<uint32_t>{4, 8, 10}));
  EXPECT_THROW(TKnowledgeSearch(Directory(), "kb.dat", Query("")), std::invalid_argument);
  EXPECT_THROW(TKnowledgeSearch(Directory(), "kb.dat", Query("x", {}, {})), std::invalid_argument);
  // Construction succeeds even for a table that does not exist, since nothing is opened before the
  // first Step.
  TKnowledgeSearch missing(Directory(), "none.dat", Query("x"));
  EXPECT_ANY_THROW(missing.Step(1));
}

}  // namespace
}  // namespace kestrel::search
