// kbtool put.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/EngineTable.h"
#include "schema/topic_schema.h"
#include "schema/topic_tree_reading.h"
#include "tools/command_line.h"
#include "tools/json.h"
#include "tools/kb_data_commands.h"
#include "tools/kb_table.h"
#include "tools/topic_json.h"

namespace kestrel::tools {
namespace {

// At most `limit` + 1 bytes, so that the reader sees an input over its limit.
std::string ReadInput(std::istream& in, size_t limit) {
  // The limit is tested between chunks of 65,536 bytes, so the text can pass it by up to one
  // chunk; an input that is too long is thus cut off early but still arrives longer than the
  // limit.
  std::string text;
  std::vector<char> chunk(1 << 16);
  while (text.size() <= limit && in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // The last read is usually short and sets the fail bit, yet its bytes count; gcount() tells
    // how many of the chunk are new.
    text.append(chunk.data(), static_cast<size_t>(in.gcount()));
  }
  // Reaching the end of the input sets eof and fail but not bad, so a normal end does not get
  // here.
  if (in.bad()) throw std::runtime_error("The input could not be read; no record was changed.");
  return text;
}

std::string ReadSource(const std::string& name, std::istream& standard_input, size_t limit) {
  if (name == "-") return ReadInput(standard_input, limit);
  std::ifstream file(name, std::ios::binary);
  if (!file) {
    throw std::runtime_error("Cannot read " + name + ": " + std::strerror(errno) +
                             "; no record was changed.");
  }
  return ReadInput(file, limit);
}

}  // namespace

// The whole input is read and parsed before the table is opened, so malformed JSON changes
// nothing. After that each record is posted on its own, without a rollback: records stored before
// a failure stay stored.
void Put(TCommandLine& line, std::istream& in, std::ostream& out) {
  line.Require({}, {"--exclusive"}, {"FILE (or - for standard input)"});
  const TJsonLimits limits;
  const std::string text = ReadSource(line.Argument(0), in, limits.max_input);
  std::vector<TTopicUpdate> updates;
  try {
    updates = ReadTopicUpdates(ParseJson(text, limits));
  } catch (const EJsonError& error) {
    throw std::runtime_error(std::string(error.what()) + "; no record was changed");
  }

  std::unique_ptr<engine::TEngineTable> table = KnowledgeBaseTable(line.KnowledgeBase());
  table->SetExclusive(line.Flag("--exclusive"));
  table->SetIndexFieldNames("");
  table->Open();
  size_t appended = 0;
  size_t updated = 0;
  size_t stored = 0;
  try {
    const schema::TTopicNodeList no_nodes;
    for (const TTopicUpdate& update : updates) {
      // Three cases follow: an ID that exists is edited, an ID that does not exist is appended
      // under that ID, and an update without an ID is appended under a new key. The test of
      // `update.id` comes first because the lookup dereferences it.
      const bool known =
          update.id && table->Locate(std::string(schema::kFieldId), engine::TValue::Integer(*update.id), 0);
      if (known) {
        table->Edit();
      } else {
        table->Append();
        // The editor's rule: an editor adding topics beside this run takes other IDs.
        table->FieldByName(schema::kFieldId)
            .SetAsInteger(update.id ? *update.id : schema::NewTopicKey(*table, no_nodes));
      }
      for (const TFieldChange& change : update.changes)
        table->FieldByName(change.field).SetValue(change.value);
      if (update.id) {
        table->Post();
      } else {
        // The ID printed is the one PostNewTopic returns, which need not be the one set above.
        out << "new ID " << schema::PostNewTopic(*table, no_nodes, [](int32_t) {}) << "\n";
      }
      ++(known ? updated : appended);
      // Counted after the post, for the failure message: if the third of 5 updates fails, it says
      // 2 of 5.
      ++stored;
    }
  } catch (const std::exception& error) {
    table->Close();
    throw std::runtime_error(std::string(error.what()) + "\n" + std::to_string(stored) + " of " +
                             std::to_string(updates.size()) + " records were stored before the failure.");
  }
  table->Close();
  out << appended << " appended, " << updated << " updated\n";
}

}  // namespace kestrel::tools
