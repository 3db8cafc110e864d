/*
 * Reads a table record by record, looks for a text in the chosen fields and hands each hit to a
 * callback. Step opens the table on first use, works through a batch under a read hold, and closes
 * the table at the end or on cancel; Run only repeats it. Within a record the caption comes first,
 * then each memo is loaded, turned into plain text and passed to SearchText. All pages share the
 * buffers `memo_` and `text_`, so one page is searched before the next is read.
 */
#include "search/knowledge_search.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "content/rtf/code_page.h"
#include "engine/EngineTable.h"
#include "engine/table_read_hold.h"
#include "schema/topic_schema.h"
#include "schema/tutor_content.h"
#include "search/page_text.h"

namespace kestrel::search {
namespace {

constexpr char16_t kEllipsis = 0x2026;

bool IsLineEnd(char16_t c) { return c == u'\n' || c == 0x2028 || c == 0x2029; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

// The piece of the line before or after a match, tabs as blanks.
std::string ContextPiece(std::u16string_view text, bool cut_at_start, bool cut_at_end) {
  std::u16string piece;
  if (cut_at_start) piece += kEllipsis;
  for (char16_t c : text) piece += c == u'\t' ? u' ' : c;
  if (cut_at_end) piece += kEllipsis;
  return Utf8(piece);
}

}  // namespace

std::string_view FieldName(TSearchField field) {
  switch (field) {
    case TSearchField::kTopic:
      return schema::kFieldTopic;
    case TSearchField::kContent:
      return schema::kFieldContent;
    case TSearchField::kExample:
      return schema::kFieldExample;
    case TSearchField::kNotes:
      return schema::kFieldNotes;
  }
  return {};
}

// The matcher is built from `query_`, since the parameter has been moved from by then; `query_`
// must therefore stay declared before `matcher_`.
TKnowledgeSearch::TKnowledgeSearch(std::string directory, std::string table_name, TSearchQuery query,
                                   engine::TFileSession* session)
    : directory_(std::move(directory)),
      table_name_(std::move(table_name)),
      query_(std::move(query)),
      session_(session),
      matcher_(Utf16(query_.text), query_.options) {
  if (query_.fields.empty()) throw std::invalid_argument("No field to search in was chosen.");
}

// Defined here, where TEngineTable is a complete type: the header only forward-declares the class
// that `table_` owns.
TKnowledgeSearch::~TKnowledgeSearch() = default;

void TKnowledgeSearch::OpenTable() {
  table_ = session_ != nullptr ? std::make_unique<engine::TEngineTable>(*session_)
                               : std::make_unique<engine::TEngineTable>();
  table_->SetName("SearchTable");
  table_->SetDatabaseName(directory_);
  table_->SetTableName(table_name_);
  table_->SetReadOnly(true);
  table_->SetIndexFieldNames("");
  table_->Open();
  id_field_ = &table_->FieldByName(schema::kFieldId);
  topic_field_ = &table_->FieldByName(schema::kFieldTopic);
  // The caption is flagged instead of listed, because SearchRecord reads it in any case. Repeats
  // are dropped: {kContent, kTopic, kContent} sets the flag and leaves one entry, so no page is
  // searched twice.
  for (TSearchField field : query_.fields) {
    if (field == TSearchField::kTopic) {
      search_topic_ = true;
    } else if (std::none_of(fields_.begin(), fields_.end(),
                            [field](const TSearchedField& searched) { return searched.field == field; })) {
      fields_.push_back({field, &table_->FieldByName(FieldName(field))});
    }
  }
  total_ = table_->RecordCount();
}

bool TKnowledgeSearch::Step(uint32_t max_records) {
  if (finished_) return false;
  if (!table_) OpenTable();
  {
    // No other process posts during a batch: a record and its memos are
    // read as one, so a memo rewritten meanwhile is no damaged chain.
    const engine::TTableReadHold hold(*table_);
    for (uint32_t i = 0; i < max_records && !cancelled_ && !table_->Eof(); ++i) {
      SearchRecord();
      ++done_;
      table_->Next();
    }
  }
  // The hold ended with the block above, before the table is closed. Finishing comes before the
  // progress call, so on the last step OnProgress already sees Finished() as true. An empty table
  // ends here on the first step.
  if (cancelled_ || table_->Eof()) Finish();
  if (OnProgress) OnProgress(done_, total_);
  return !finished_;
}

void TKnowledgeSearch::Run() {
  while (Step(64)) {
  }
}

void TKnowledgeSearch::Finish() {
  finished_ = true;
  table_->Close();
}

void TKnowledgeSearch::SearchRecord() {
  TSearchMatch record;
  record.id = id_field_->AsInteger();
  record.caption = content::rtf::DecodePlainText(topic_field_->AsString());
  if (search_topic_) SearchText(record, TSearchField::kTopic, Utf16(record.caption));
  for (const TSearchedField& searched : fields_) {
    // Only the reading is guarded. SearchText runs after the try block, so an exception thrown by
    // OnMatch for a hit is not mistaken for an unreadable page.
    try {
      // The memo's bytes straight into a buffer kept from record to record.
      memo_.Clear();
      searched.object->SaveToStream(memo_);
      if (searched.field == TSearchField::kContent) {
        const std::optional<std::string_view> text = tutor_text_.Read(memo_.Bytes());
        if (!text) throw std::runtime_error("The packed text has no intact member.");
        PageText(*text, text_);
      } else {
        PageText(std::string_view(reinterpret_cast<const char*>(memo_.Data()), memo_.Bytes().size()), text_);
      }
    } catch (const std::exception& error) {
      TSearchMatch broken = record;
      broken.field = searched.field;
      broken.error = error.what();
      if (OnMatch) OnMatch(broken);
      continue;
    }
    SearchText(record, searched.field, text_);
  }
}

void TKnowledgeSearch::SearchText(const TSearchMatch& record, TSearchField field, std::u16string_view text) {
  const size_t length = matcher_.PatternLength();
  matcher_.FindAll(text, [&](size_t offset) {
    size_t start = offset;
    while (start > 0 && offset - start < kContextUnits && !IsLineEnd(text[start - 1])) --start;
    // The cut must not part a surrogate pair: the left side drops the low half (39 units instead
    // of 40), the right side takes it in (41).
    if (start > 0 && IsLowSurrogate(text[start])) ++start;
    size_t end = offset + length;
    while (end < text.size() && end - offset - length < kContextUnits && !IsLineEnd(text[end])) ++end;
    if (end < text.size() && IsLowSurrogate(text[end])) ++end;
    TSearchMatch match = record;
    match.field = field;
    match.offset = offset;
    match.length = length;
    // The ellipsis marks a cut inside the line. For a match at 62 with 50 letters before it on its
    // line, `start` is 22 and text[21] is a letter, so one is added; at a line's start there is
    // none.
    match.before =
        ContextPiece(text.substr(start, offset - start), start > 0 && !IsLineEnd(text[start - 1]), false);
    match.match = Utf8(text.substr(offset, length));
    match.after = ContextPiece(text.substr(offset + length, end - offset - length), false,
                               end < text.size() && !IsLineEnd(text[end]));
    if (OnMatch) OnMatch(match);
    return !cancelled_;
  });
}

}  // namespace kestrel::search
