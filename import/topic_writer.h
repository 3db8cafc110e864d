// Writing an imported tree into the open knowledge base.
//
//   FIELD     OF EACH NEW RECORD
//   ID        the new-key rule (NewTopicKey, PostNewTopic)
//   Parent    the folder chosen, or the new record of the parent topic
//   Topic     the caption, cut to 250 bytes at a character boundary (reported)
//   Status    1 (filled) for a topic with a page or children, 2 (empty) else
//   Content   the Tutor page's RTF in its stored form
//   Sequence  1, 2, ... among siblings; the topics placed in the chosen
//             folder follow its present children
//   Modified  the day given
//
// Records are posted a node before its children, children in order. No
// existing record is changed.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "import/imported_tree.h"

namespace kestrel::engine {
class TEngineTable;
}
namespace kestrel::schema {
class TTopicNodeList;
}

namespace kestrel::import {

// Told after each posted record; returning false stops the import there
// (the records posted so far stay, the report says how many).
using TImportProgress = std::function<bool(size_t made, size_t total)>;

struct TImportTarget {
  int32_t under = 0;         // the ID of the folder, 0 for the top level
  double modified_day = 0;   // the date value of Modified
};

// `table`: the open knowledge base in Browse. `nodes`: the tree's nodes that
// the new-key rule counts beside the stored records. EImportError when
// `under` names no record; engine failures propagate, the records posted
// until then stay and are counted in `report.topics_made`.
void WriteImportedTopics(engine::TEngineTable& table, const schema::TTopicNodeList& nodes,
                         const TImportTarget& target, const std::vector<TImportedTopic>& topics,
                         TImportReport& report, const TImportProgress& progress = {});

}  // namespace kestrel::import
