/*
 * Appends a tree of imported topics to an engine table, below a chosen record or at the root. The
 * target is checked and the highest order number among its children found before anything is
 * posted. A writer then walks the tree with its own stack and posts a topic before its children,
 * because their Parent is the key that the post returned. The shared report counts posts as they
 * happen, so the count holds when the callback stops the walk or an exception ends it.
 */
#include "import/topic_writer.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/text_encoding.h"
#include "engine/EngineTable.h"
#include "schema/topic_schema.h"
#include "schema/topic_tree_reading.h"
#include "schema/tutor_content.h"

namespace kestrel::import {
namespace {

// The largest Sequence among the children of `parent`, 0 when none has one.
int32_t LastSequenceUnder(engine::TEngineTable& table, int32_t parent) {
  int32_t last = 0;
  // The scan moves the table's cursor, so the controls are off while it runs; both ways out must
  // turn them on again.
  table.DisableControls();
  try {
    for (table.First(); !table.Eof(); table.Next()) {
      const engine::TField& parent_field = table.FieldByName(schema::kFieldParent);
      const engine::TField& sequence = table.FieldByName(schema::kFieldSequence);
      // A null Parent is not read as 0, so such a record does not count as a top-level topic.
      if (!parent_field.IsNull() && parent_field.AsInteger() == parent && !sequence.IsNull()) {
        last = std::max(last, sequence.AsInteger());
      }
    }
  } catch (...) {
    table.EnableControls();
    throw;
  }
  table.EnableControls();
  return last;
}

// At most `limit` bytes, not cutting a UTF-8 sequence.
std::string CutCaption(const std::string& caption, size_t limit) {
  if (caption.size() <= limit) return caption;
  // caption[end] is the first byte dropped. While it is a continuation byte the cut would split a
  // character, so it moves back: with limit 250 and a two-byte character at bytes 249 and 250, end
  // becomes 249.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(caption[end]) & 0xC0) == 0x80) --end;
  return caption.substr(0, end);
}

class TTopicWriter {
 public:
  TTopicWriter(engine::TEngineTable& table, const schema::TTopicNodeList& nodes, const TImportTarget& target,
               TImportReport& report, const TImportProgress& progress, size_t total)
      : table_(table), nodes_(nodes), target_(target), report_(report), progress_(progress), total_(total) {}

  // False once the progress asked to stop.
  bool Write(const std::vector<TImportedTopic>& topics, int32_t parent, int32_t first_sequence,
             const std::string& place) {
    // Depth-first without recursion: the tree can be as deep as it came.
    struct TLevel {
      // Borrowed from the caller's tree, which must stay unchanged during the walk.
      const std::vector<TImportedTopic>* topics;
      size_t next;
      int32_t parent;
      int32_t sequence;
      std::string place;
    };
    std::vector<TLevel> levels{{&topics, 0, parent, first_sequence, place}};
    while (!levels.empty()) {
      // This reference must not be used after the push_back below, which may move the levels.
      // `topic` points into the caller's tree and is not affected.
      TLevel& level = levels.back();
      if (level.next == level.topics->size()) {
        levels.pop_back();
        continue;
      }
      // The index moves on before the children are pushed, so the level resumes at the next
      // sibling once they are done.
      const TImportedTopic& topic = (*level.topics)[level.next++];
      const std::string topic_place = level.place.empty() ? topic.caption : level.place + "/" + topic.caption;
      const int32_t id = Post(topic, level.parent, level.sequence++, topic_place);
      ++report_.topics_made;
      if (progress_ && !progress_(report_.topics_made, total_)) return false;
      // A new record has no children yet, so theirs are numbered from 1.
      if (!topic.children.empty()) levels.push_back({&topic.children, 0, id, 1, topic_place});
    }
    return true;
  }

 private:
  int32_t Post(const TImportedTopic& topic, int32_t parent, int32_t sequence, const std::string& place) {
    const std::string caption = CutCaption(topic.caption, schema::kTopicSize);
    if (caption.size() < topic.caption.size()) {
      report_.NotKept(place, "caption cut to " + std::to_string(schema::kTopicSize) + " bytes");
    }
    table_.Append();
    try {
      table_.FieldByName(schema::kFieldId).SetAsInteger(schema::NewTopicKey(table_, nodes_));
      table_.FieldByName(schema::kFieldParent).SetAsInteger(parent);
      table_.FieldByName(schema::kFieldTopic).SetAsString(caption);
      const bool filled = !topic.tutor_rtf.empty() || !topic.children.empty();
      table_.FieldByName(schema::kFieldStatus).SetAsInteger(filled ? schema::kStatusFilled : schema::kStatusEmpty);
      if (!topic.tutor_rtf.empty()) {
        table_.FieldByName(schema::kFieldContent).SetAsString(schema::StoredTutorContent(topic.tutor_rtf));
      }
      table_.FieldByName(schema::kFieldSequence).SetAsInteger(sequence);
      table_.FieldByName(schema::kFieldModified).SetAsDateTime(target_.modified_day);
      // The key returned here, not the one set above, is what the children get as Parent.
      return schema::PostNewTopic(table_, nodes_, [](int32_t) {});
    } catch (...) {
      // Drops the half-filled record, so that the table is not left in the middle of an append.
      table_.Cancel();
      throw;
    }
  }

  engine::TEngineTable& table_;
  const schema::TTopicNodeList& nodes_;
  const TImportTarget& target_;
  TImportReport& report_;
  const TImportProgress& progress_;
  size_t total_;
};

}  // namespace

void WriteImportedTopics(engine::TEngineTable& table, const schema::TTopicNodeList& nodes,
                         const TImportTarget& target, const std::vector<TImportedTopic>& topics,
                         TImportReport& report, const TImportProgress& progress) {
  // The root value stands for no record, so there is nothing to locate for it.
  if (target.under != schema::kRootValue &&
      !table.Locate(std::string(schema::kFieldId), engine::TValue::Integer(target.under), 0)) {
    throw EImportError("There is no topic with ID " + std::to_string(target.under) + "; nothing was imported.");
  }
  const int32_t last = LastSequenceUnder(table, target.under);
  if (last == std::numeric_limits<int32_t>::max()) {
    throw EImportError("The folder's children use the largest order number; nothing was imported.");
  }
  report.topics_read = CountTopics(topics);
  TTopicWriter writer(table, nodes, target, report, progress, report.topics_read);
  report.cancelled = !writer.Write(topics, target.under, last + 1, "");
}

}  // namespace kestrel::import
