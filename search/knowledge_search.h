// TKnowledgeSearch: finds a text in every record of a knowledge base, in the
// caption (`Topic`) and the plain text of the pages `Content` (unpacked when
// it is a container), `Example` and `Notes`.
//
// It reads the records through a table object of its own, opened read-only
// and shared on the knowledge base's files, in `ID` order, so the editor's
// table and current record never move. No index is kept: every search reads
// every record. The work is done in steps of a few records (Step), so a
// window can run it from a timer and stay responsive; Run does all steps.
//
// Each match is reported as it is found, with the offset of the match in
// the page's plain text as the editor shows it (UTF-16 units, paragraphs
// counted as one unit). A page that cannot be read (a damaged container, RTF
// that breaks the reader's limits) is reported as a match of its own with
// the reason in `error`, and the search goes on with the next page.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/memory_stream.h"
#include "schema/tutor_content.h"
#include "search/text_matcher.h"

namespace kestrel::engine {
class TEngineTable;
class TField;
class TFileSession;
}  // namespace kestrel::engine

namespace kestrel::search {

enum class TSearchField { kTopic, kContent, kExample, kNotes };

// The field's name in the table ("Topic", "Content", "Example", "Notes").
std::string_view FieldName(TSearchField field);

struct TSearchQuery {
  std::string text;  // UTF-8; must not be empty
  TMatchOptions options;
  std::vector<TSearchField> fields = {TSearchField::kTopic, TSearchField::kContent, TSearchField::kExample,
                                      TSearchField::kNotes};
};

struct TSearchMatch {
  int32_t id = 0;
  std::string caption;  // the record's Topic, UTF-8
  TSearchField field = TSearchField::kTopic;
  size_t offset = 0;  // in the field's plain text, UTF-16 units
  size_t length = 0;
  // The line holding the match, cut to a few words either side, UTF-8.
  std::string before;
  std::string match;
  std::string after;
  // Not empty: the field could not be read, and this is why.
  std::string error;
};

class TKnowledgeSearch {
 public:
  using TMatchEvent = std::function<void(const TSearchMatch& match)>;
  using TProgressEvent = std::function<void(uint32_t done, uint32_t total)>;

  // Characters of context kept on each side of a match.
  static constexpr size_t kContextUnits = 40;

  // The knowledge base whose data file is `table_name` in `directory` (as
  // TEngineTable's DatabaseName spells it). Throws std::invalid_argument for
  // an empty text or no fields. Opens nothing yet. The table opens on
  // `session` (null: the process's engine session), which must outlive it.
  TKnowledgeSearch(std::string directory, std::string table_name, TSearchQuery query,
                   engine::TFileSession* session = nullptr);
  ~TKnowledgeSearch();
  TKnowledgeSearch(const TKnowledgeSearch&) = delete;
  TKnowledgeSearch& operator=(const TKnowledgeSearch&) = delete;

  TMatchEvent OnMatch;
  TProgressEvent OnProgress;  // after each step

  // Searches up to `max_records` more records, opening the table on the
  // first call (engine errors propagate). False when the search is over:
  // every record read, or cancelled. The table closes when it is over.
  bool Step(uint32_t max_records);
  // Steps to the end, checking the cancel flag before every record.
  void Run();
  // May be called from OnMatch, OnProgress or another thread; the search
  // stops before the next record.
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }
  bool Finished() const { return finished_; }
  uint32_t Done() const { return done_; }
  uint32_t Total() const { return total_; }

 private:
  struct TSearchedField {
    TSearchField field;
    engine::TField* object;
  };
  void OpenTable();
  void SearchRecord();
  void SearchText(const TSearchMatch& record, TSearchField field, std::u16string_view text);
  void Finish();

  std::string directory_;
  std::string table_name_;
  TSearchQuery query_;
  engine::TFileSession* session_;
  TTextMatcher matcher_;
  std::unique_ptr<engine::TEngineTable> table_;
  engine::TField* id_field_ = nullptr;
  engine::TField* topic_field_ = nullptr;
  bool search_topic_ = false;
  std::vector<TSearchedField> fields_;   // the memos, each once
  base::TMemoryStream memo_;             // the memo being searched as stored, reused
  schema::TTutorTextReader tutor_text_;  // unpacks Content into one buffer, reused
  std::u16string text_;                  // the page being searched, reused
  std::atomic<bool> cancelled_ = false;
  bool finished_ = false;
  uint32_t done_ = 0;
  uint32_t total_ = 0;
};

}  // namespace kestrel::search
