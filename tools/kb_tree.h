// The topic tree of a knowledge base as the editor builds it, for kbtool's
// tree and delete commands.
#pragma once

#include <memory>
#include <string>

#include "schema/memory_topic_tree.h"

namespace kestrel::engine {
class TEngineTable;
}

namespace kestrel::tools {

// The tree of the open `table`, read in Parent;Sequence order.
std::unique_ptr<schema::TMemoryTopicTree> ReadTree(engine::TEngineTable& table);

// A caption on one line: tabs, line breaks and backslashes escaped.
std::string OneLine(const std::string& text);

}  // namespace kestrel::tools
