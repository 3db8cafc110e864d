// kbtool check: the knowledge base's three files checked against each other
// (engine/check/table_check.h), read-only and shared, so the editor may have it open.
#include <string>

#include "engine/access/file_session.h"
#include "engine/check/table_check.h"
#include "schema/topic_schema.h"
#include "tools/command_line.h"
#include "tools/kb_commands.h"

namespace kestrel::tools {

bool TKbCommands::Check(TCommandLine& line) {
  line.Require({}, {});
  const engine::TTableCheckReport report =
      engine::TTableCheck::CheckPath(engine::TFileSession::Instance(), line.KnowledgeBase(),
                                    schema::TopicIndexSlots());
  for (const engine::TCheckFinding& finding : report.findings) out_ << finding.Line() << "\n";
  out_ << report.Summary() << "\n";
  return report.Sound();
}

}  // namespace kestrel::tools
