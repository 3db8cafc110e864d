/*
 * Loads the topic tree of an open table and then fetches the pages of one topic at a time. The
 * constructor reads the tree, switches the table to the primary index and sets the roots, on which
 * Walk and the count rely. Read copies a record's fields out under a read hold and parses them
 * after releasing it. A page that cannot be read adds a line to the topic's problems and stays
 * empty.
 */
#include "export/topic_source.h"

#include <span>
#include <stdexcept>

#include "content/zip_errors.h"
#include "engine/EngineTable.h"
#include "engine/table_read_hold.h"
#include "export/page_document.h"
#include "schema/stored_date.h"
#include "schema/topic_schema.h"
#include "schema/tutor_content.h"

namespace kestrel::exporting {
namespace {

const schema::TMemoryTreeNode* FindNode(const schema::TMemoryTopicTree& tree, int32_t key) {
  const schema::TMemoryTreeNode* found = nullptr;
  tree.Walk([&](const schema::TMemoryTreeNode& node, int) {
    // The walk runs on to the end of the tree, so the test for null keeps the first match.
    if (node.Key() == key && found == nullptr) found = &node;
  });
  return found;
}

// A view of the string's bytes without a copy; the string must outlive it.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The page's document; a page that cannot be read is named in `problems`.
content::rtf::TDocument ReadPage(const std::string& stored, std::string_view page, bool tutor,
                                 TTopicPages& topic) {
  const std::string where = std::string(page) + " of topic " + std::to_string(topic.id);
  try {
    // Only the Tutor page is unpacked from a container first; the other two are read from the
    // stored bytes directly.
    if (!tutor) return PageDocument(stored);
    const std::optional<std::string> text = schema::TutorText(Bytes(stored));
    if (text) return PageDocument(*text);
    topic.problems.push_back(where +
                             " is a container without an intact member \"Test.ddd\"; it was left out.");
  } catch (const content::EZipError& error) {
    topic.problems.push_back(where + " is a damaged container (" + error.what() + "); it was left out.");
  } catch (const std::exception& error) {
    topic.problems.push_back(where + " could not be read (" + error.what() + "); it was left out.");
  }
  return {};
}

}  // namespace

TTopicSource::TTopicSource(engine::TEngineTable& table, std::optional<int32_t> subtree) : table_(table) {
  // The index sets the order in which the reader meets the records, so it is chosen before the
  // read.
  table_.SetIndexFieldNames(std::string(schema::kParentTopicFields));
  {
    schema::TTopicTreeReader reader(tree_);
    const engine::TTableReadHold hold(table_);
    reader.Read(table_);
  }
  // The pages are found by ID, on the primary index.
  table_.SetIndexFieldNames("");
  if (subtree) {
    const schema::TMemoryTreeNode* node = FindNode(tree_, *subtree);
    if (node == nullptr) {
      throw std::runtime_error("The knowledge base has no topic with ID " + std::to_string(*subtree) + ".");
    }
    roots_.push_back(node);
  } else {
    // roots_ points at nodes that tree_ owns, so the tree must not change after this.
    for (const auto& node : tree_.TopLevel()) roots_.push_back(node.get());
  }
  Walk([&](const schema::TMemoryTreeNode&, int) { ++count_; });
}

void TTopicSource::Walk(
    const std::function<void(const schema::TMemoryTreeNode& node, int depth)>& visit) const {
  std::vector<std::pair<const schema::TMemoryTreeNode*, int>> stack;
  // Pushed in reverse, as the children are below, since the stack hands out the last one first:
  // for A with children B and C the visits are A, B, C.
  for (auto root = roots_.rbegin(); root != roots_.rend(); ++root) stack.emplace_back(*root, 0);
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    visit(*node, depth);
    const auto& children = node->Children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      stack.emplace_back(child->get(), depth + 1);
    }
  }
}

TTopicPages TTopicSource::Read(const schema::TMemoryTreeNode& node) {
  TTopicPages topic;
  topic.id = node.Key();
  topic.caption = node.Caption();
  topic.status = node.Picture();
  std::string content, notes, example;
  {
    // The record and its memos as one, with no post of another process between.
    const engine::TTableReadHold hold(table_);
    if (!table_.Locate(std::string(schema::kFieldId), engine::TValue::Integer(node.Key()), 0)) {
      topic.problems.push_back("Topic " + std::to_string(node.Key()) +
                               " was deleted while the export ran; its pages were left out.");
      return topic;
    }
    const engine::TField& status = table_.FieldByName(schema::kFieldStatus);
    // A null in the record replaces the tree's status too, since the record is read later than the
    // tree.
    topic.status = status.IsNull() ? std::nullopt : std::optional<int32_t>(status.AsInteger());
    const engine::TField& modified = table_.FieldByName(schema::kFieldModified);
    if (!modified.IsNull()) topic.modified = schema::DateText(modified.AsDateTime());
    content = table_.FieldByName(schema::kFieldContent).AsString();
    notes = table_.FieldByName(schema::kFieldNotes).AsString();
    example = table_.FieldByName(schema::kFieldExample).AsString();
  }
  // The problems are listed in the order of these calls, and their text uses topic.id, which must
  // be set by now.
  topic.tutor = ReadPage(content, "The Tutor page", true, topic);
  topic.notes = ReadPage(notes, "The Notes page", false, topic);
  topic.example = ReadPage(example, "The Example page", false, topic);
  return topic;
}

}  // namespace kestrel::exporting
