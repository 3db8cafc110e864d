// kbtool repair: backups of the three files, then the rebuild of
// engine/check/table_repair.h with the knowledge base opened exclusively, then the
// check of the result. Each change is printed as it is made; when the repair
// fails half-way the error follows what was done, and the backups remain.
#include <stdexcept>
#include <string>

#include "engine/access/file_session.h"
#include "engine/check/table_check.h"
#include "engine/check/table_repair.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"
#include "schema/topic_schema.h"
#include "tools/command_line.h"
#include "tools/kb_commands.h"

namespace kestrel::tools {

bool TKbCommands::Repair(TCommandLine& line) {
  line.Require({}, {});
  engine::TFileSession& session = engine::TFileSession::Instance();
  engine::TTableRepair repair(session, line.KnowledgeBase(),
                              [this](const std::string& note) { out_ << note << "\n"; });
  repair.SetExpectedIndexes(schema::TopicIndexSlots());
  try {
    repair.Run();
  } catch (const engine::EEngineError& error) {
    // Refused before the backups: the knowledge base is open elsewhere or not writable.
    if (error.Code() != engine::kErrAccessDenied || !repair.Backups().empty()) throw;
    throw std::runtime_error(
        std::string(error.what()) +
        "\nThe knowledge base must be closed everywhere, the editor too, and writable to be "
        "repaired; nothing was changed.");
  }
  const engine::TTableCheckReport report = engine::TTableCheck::CheckPath(session, line.KnowledgeBase(), schema::TopicIndexSlots());
  for (const engine::TCheckFinding& finding : report.findings) out_ << finding.Line() << "\n";
  out_ << "after the repair: " << report.Summary() << "\n";
  return report.Sound();
}

}  // namespace kestrel::tools
