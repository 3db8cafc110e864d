// The SQLite form of CherryTree documents (.ctb).
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "content/rtf/code_page.h"
#include "import/cherry_document.h"
#include "import/cherry_rich_text.h"
#include "import/page_limits.h"

namespace kestrel::import {
namespace {

namespace fs = std::filesystem;

// The statements are locals of the reader's methods, so they are finalized before this deleter
// runs. That order matters because sqlite3_close refuses a connection that still has open
// statements.
struct TDatabaseClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
// Finalizing through a deleter also covers the paths where a row handler throws in the middle of a
// result set.
struct TStatementFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TStatementFinalize>;

// The name is already decoded when it is stored here. The other fields are the column bytes as
// read, because how txt has to be decoded depends on syntax and is settled in Page.
struct TNodeRow {
  std::string name;
  std::string txt;
  std::string syntax;
  std::string tags;
};

// Siblings sort by sequence, then by node id, so equal sequences still give a fixed order: (2, 4)
// comes before (2, 9), and both before (3, 1).
struct TChild {
  int64_t sequence;
  int64_t node_id;
  bool operator<(const TChild& other) const {
    return sequence != other.sequence ? sequence < other.sequence : node_id < other.node_id;
  }
};

// Copies the value out, since SQLite's pointer dies with the next step. The length comes from
// sqlite3_column_bytes, so embedded zero bytes survive; SQL NULL and a zero-length value both give
// an empty string.
std::string Column(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(statement, column));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))) : std::string();
}

// Loads the tables into maps first, then builds the topic tree from them. An instance serves for
// one Read, because building moves the objects out of their map. The connection and the report are
// borrowed and must outlive it.
class TDatabaseReader {
 public:
  TDatabaseReader(sqlite3* db, const std::string& name, TImportReport& report)
      : db_(db), name_(name), report_(report) {}

  std::vector<TImportedTopic> Read() {
    ReadNodes();
    ReadChildren();
    ReadObjects();
    std::vector<TImportedTopic> topics = Build();
    return topics;
  }

 private:
  // A missing table or column already fails here, which makes node and children mandatory. On
  // failure SQLite leaves the statement null, so nothing has to be freed before the throw.
  TStatement Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
      throw EImportError(name_ + " is no CherryTree database (" + sqlite3_errmsg(db_) + "); nothing was imported.");
    }
    return TStatement(statement);
  }

  // Calls row once for each result row. The handler takes no argument and reads the columns from
  // the same statement, which stays on the current row until the handler returns.
  void Step(sqlite3_stmt* statement, const std::function<void()>& row) {
    for (;;) {
      const int result = sqlite3_step(statement);
      if (result == SQLITE_DONE) return;
      if (result != SQLITE_ROW) {
        throw EImportError(name_ + " could not be read (" + sqlite3_errmsg(db_) + "); nothing was imported.");
      }
      row();
    }
  }

  // Lets ReadObjects skip a table the database does not have, where Prepare would refuse the whole
  // import. The bound name is not copied, so it must stay valid until the step; the callers pass
  // literals.
  bool HasTable(const char* table) {
    TStatement statement = Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    sqlite3_bind_text(statement.get(), 1, table, -1, SQLITE_STATIC);
    return sqlite3_step(statement.get()) == SQLITE_ROW;
  }

  void ReadNodes() {
    TStatement statement = Prepare("SELECT node_id, name, txt, syntax, tags FROM node");
    Step(statement.get(), [&] {
      // Checked before the insertion, so exactly kMaxTopics nodes are accepted and the next row is
      // refused.
      if (nodes_.size() >= kMaxTopics) {
        throw EImportError("More than " + std::to_string(kMaxTopics) + " nodes; nothing was imported.");
      }
      const int64_t id = sqlite3_column_int64(statement.get(), 0);
      // Names are UTF-8 as the XML is; bytes that are not are read as Windows-1252.
      if (!nodes_
               .emplace(id, TNodeRow{content::rtf::DecodePlainText(Column(statement.get(), 1)),
                                     Column(statement.get(), 2), Column(statement.get(), 3),
                                     Column(statement.get(), 4)})
               .second) {
        throw EImportError(name_ + " holds node " + std::to_string(id) + " twice; nothing was imported.");
      }
    });
  }

  void ReadChildren() {
    TStatement statement = Prepare("SELECT node_id, father_id, sequence FROM children");
    Step(statement.get(), [&] {
      const int64_t id = sqlite3_column_int64(statement.get(), 0);
      const int64_t father = sqlite3_column_int64(statement.get(), 1);
      // Allowing one father per node keeps each node in a single child list and lets IsOnCycle
      // follow a single chain upwards.
      if (!fathers_.emplace(id, father).second) {
        throw EImportError(name_ + ": the children table places node " + std::to_string(id) +
                           " twice; nothing was imported.");
      }
      children_[father].push_back({sqlite3_column_int64(statement.get(), 2), id});
    });
    // The query asks for no order, so siblings are put in sequence here, once all rows are in.
    for (auto& [father, list] : children_) std::sort(list.begin(), list.end());
  }

  void ReadObjects() {
    if (HasTable("image")) {
      TStatement statement = Prepare("SELECT node_id, offset, justification, anchor, png, filename FROM image");
      Step(statement.get(), [&] {
        TCherryObject object;
        const std::string anchor = Column(statement.get(), 3);
        const std::string file_name = Column(statement.get(), 5);
        // One table holds three kinds of object, told apart by which column is filled. An anchor
        // name wins over a file name, and with neither set the png column is taken as the picture.
        if (!anchor.empty()) {
          object.kind = TCherryObject::TKind::kAnchor;
        } else if (!file_name.empty()) {
          object.kind = TCherryObject::TKind::kFile;
          // For an embedded file just the name is carried on, as the page will show nothing else
          // of it.
          object.data = file_name;
        } else {
          object.data = Column(statement.get(), 4);
        }
        AddObject(statement.get(), std::move(object));
      });
    }
    if (HasTable("grid")) {
      TStatement statement = Prepare("SELECT node_id, offset, justification, txt FROM grid");
      Step(statement.get(), [&] {
        TCherryObject object;
        object.kind = TCherryObject::TKind::kTable;
        const std::string xml = Column(statement.get(), 3);
        std::unique_ptr<xmlDoc, TXmlDocFree> doc(ParseCherryXml(xml, name_ + "'s table"));
        // The cells are copied out as strings, so the XML document can be freed at the end of this
        // row.
        object.cells = CherryTableCells(xmlDocGetRootElement(doc.get()));
        AddObject(statement.get(), std::move(object));
      });
    }
    if (HasTable("codebox")) {
      TStatement statement = Prepare("SELECT node_id, offset, justification, txt FROM codebox");
      Step(statement.get(), [&] {
        TCherryObject object;
        object.kind = TCherryObject::TKind::kCodeBox;
        object.data = Column(statement.get(), 3);
        AddObject(statement.get(), std::move(object));
      });
    }
  }

  // Relies on all three object queries selecting node_id, offset and justification as their first
  // three columns. A negative offset becomes 0; cast directly to size_t, -1 would turn into a huge
  // position.
  void AddObject(sqlite3_stmt* statement, TCherryObject object) {
    object.offset = static_cast<size_t>(std::max<int64_t>(0, sqlite3_column_int64(statement, 1)));
    object.justification = Column(statement, 2);
    objects_[sqlite3_column_int64(statement, 0)].push_back(std::move(object));
  }

  // Every node reached once from the top level (father 0) or else the
  // database is refused: a node reached twice or not at all lies on a cycle.
  std::vector<TImportedTopic> Build() {
    std::vector<TImportedTopic> topics;
    std::set<int64_t> reached;
    // One list of siblings being worked through: where its topics go, which children it takes, the
    // index of the next one and the path of the parent for reports. A stack of these replaces
    // recursion.
    struct TLevel {
      std::vector<TImportedTopic>* topics;
      const std::vector<TChild>* children;
      size_t next;
      std::string place;
    };
    std::vector<TLevel> levels;
    const auto top = children_.find(0);
    // Stands in for the top level when no node has father 0, so the loop needs no special case.
    static const std::vector<TChild> kNone;
    levels.push_back({&topics, top == children_.end() ? &kNone : &top->second, 0, ""});
    while (!levels.empty()) {
      TLevel& level = levels.back();
      if (level.next == level.children->size()) {
        levels.pop_back();
        continue;
      }
      // The index advances before any child level is pushed, so when that level is popped the walk
      // goes on with the next sibling.
      const int64_t id = (*level.children)[level.next++].node_id;
      // With one father per node, a repeat can arise here just when node 0, the root's own id, is
      // itself placed in the tree. Cycles cut off from the root are found after the walk.
      if (!reached.insert(id).second) Cycle(id);
      // The stack size is the depth of this node, 1 for the top level, so a node at depth
      // kMaxTreeDepth still passes and one below it is refused.
      if (levels.size() > kMaxTreeDepth) {
        throw EImportError(name_ + ": the nodes are nested deeper than " + std::to_string(kMaxTreeDepth) +
                           " levels; nothing was imported.");
      }
      const auto row = nodes_.find(id);
      if (row == nodes_.end()) {
        // The node was marked as reached above, so the loop over fathers_ does not report it a
        // second time.
        report_.NotKept(level.place, "node " + std::to_string(id) + " is named in the tree but missing, left out");
        continue;
      }
      TImportedTopic& topic = level.topics->emplace_back();
      topic.caption = row->second.name;
      const std::string place = level.place.empty() ? topic.caption : level.place + "/" + topic.caption;
      topic.tutor_rtf = Page(id, row->second, place);
      if (!row->second.tags.empty()) report_.NotKept(place, "tags left out: " + row->second.tags);
      const auto children = children_.find(id);
      // The pointer to topic.children stays valid because the vector holding topic grows again
      // only after this new level is popped. The push may move the levels, so the reference level
      // must not be used after it.
      if (children != children_.end()) levels.push_back({&topic.children, &children->second, 0, place});
    }
    // What the walk did not reach is sorted by its chain of fathers: one that loops refuses the
    // import, one that ends is reported and left out.
    for (const auto& [id, father] : fathers_) {
      if (!reached.contains(id)) {
        if (IsOnCycle(id)) Cycle(id);
        report_.NotKept("", "node " + std::to_string(id) + " hangs under node " + std::to_string(father) +
                                ", which does not exist; left out");
      }
    }
    return topics;
  }

  // Climbs from father to father until it meets 0, a node without a row, or a node already seen.
  // It is also true for a node that merely leads into a loop: with 5 under 7, 7 under 8 and 8
  // under 7, asking for 5 gives true.
  bool IsOnCycle(int64_t id) const {
    std::set<int64_t> seen;
    for (int64_t at = id; at != 0;) {
      if (!seen.insert(at).second) return true;
      const auto father = fathers_.find(at);
      if (father == fathers_.end()) return false;
      at = father->second;
    }
    return false;
  }

  [[noreturn]] void Cycle(int64_t id) const {
    throw EImportError(name_ + ": the children table's parents form a cycle through node " + std::to_string(id) +
                       "; nothing was imported.");
  }

  // Takes the node's objects out of the map by moving them, so a second call for the same id would
  // give a page without them.
  std::string Page(int64_t id, const TNodeRow& row, const std::string& place) {
    std::vector<TCherryObject> objects;
    const auto found = objects_.find(id);
    if (found != objects_.end()) objects = std::move(found->second);
    if (row.syntax == "custom-colors") {
      std::unique_ptr<xmlDoc, TXmlDocFree> doc(ParseCherryXml(row.txt, name_ + "'s node " + place));
      xmlNodePtr root = xmlDocGetRootElement(doc.get());
      return PageRtf(CherryRichTextDocument(root ? CherrySpans(root) : std::vector<TCherrySpan>{},
                                            std::move(objects), place, report_),
                     place, report_);
    }
    // Any syntax other than "plain-text", an empty one included, makes the page code.
    return PageRtf(CherryPlainDocument(PlainText(row.txt, place), row.syntax != "plain-text", std::move(objects),
                                       place, report_),
                   place, report_);
  }

  // A plain node's text, stored as it is or wrapped in the rich-text markup.
  std::string PlainText(const std::string& txt, const std::string& place) {
    if (!txt.starts_with("<?xml") && !txt.starts_with("<node")) return content::rtf::DecodePlainText(txt);
    std::unique_ptr<xmlDoc, TXmlDocFree> doc(ParseCherryXml(txt, name_ + "'s node " + place));
    std::string text;
    if (xmlNodePtr root = xmlDocGetRootElement(doc.get())) {
      // Just the text of the spans is joined; their attributes are dropped, since a plain page has
      // one format throughout.
      for (const TCherrySpan& span : CherrySpans(root)) text += span.text;
    }
    return text;
  }

  sqlite3* db_;
  std::string name_;
  TImportReport& report_;
  std::map<int64_t, TNodeRow> nodes_;
  // Child to father, the reverse of children_, kept for climbing upwards in IsOnCycle.
  std::map<int64_t, int64_t> fathers_;
  std::map<int64_t, std::vector<TChild>> children_;
  std::map<int64_t, std::vector<TCherryObject>> objects_;
};

}  // namespace

std::vector<TImportedTopic> ReadCherryTreeDatabase(const fs::path& file, TImportReport& report) {
  // Comes before the open, so an oversized file is refused without SQLite touching it.
  CheckDocumentSize(file, kMaxCherryDatabaseBytes, "a database");
  sqlite3* opened = nullptr;
  // Read-only mode leaves the document unchanged and makes a missing file an error instead of
  // creating an empty database.
  const int result = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
  // SQLite usually hands out a connection even when opening fails, and it must be closed too, so
  // it gets its owner before the result is checked. The error text below is read while it is still
  // open.
  std::unique_ptr<sqlite3, TDatabaseClose> db(opened);
  if (result != SQLITE_OK) {
    throw EImportError("Cannot open " + file.string() + ": " + (opened ? sqlite3_errmsg(opened) : "out of memory") +
                       "; nothing was imported.");
  }
  TDatabaseReader reader(db.get(), file.filename().string(), report);
  std::vector<TImportedTopic> topics = reader.Read();
  // Counted on the finished tree, not on the rows, so nodes that were left out are not included.
  report.topics_read = CountTopics(topics);
  return topics;
}

}  // namespace kestrel::import
