// kbtool: the command-line tool on knowledge bases.
#include <iostream>
#include <string>
#include <vector>

#include "engine/access/file_session.h"
#include "tools/kb_commands.h"

// Runs one command between the engine session's Start and End, and returns the code from Run as
// the exit code of the process.
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  kestrel::engine::TFileSession::Start();
  kestrel::tools::TKbCommands commands(std::cout, std::cerr);
  const int exit_code = commands.Run(arguments);
  kestrel::engine::TFileSession::End();
  return exit_code;
}
