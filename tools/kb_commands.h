// TKbCommands: the commands of kbtool on one knowledge base. Every read and
// change goes through the table object in shared mode, so the tool may run
// while the editor has the same knowledge base open.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kestrel::tools {

class TCommandLine;

class TKbCommands {
 public:
  TKbCommands(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  // Runs the command line (without the program name); returns the exit code:
  // 0 done, 1 failed (the message went to `err`), 2 usage error.
  int Run(const std::vector<std::string>& arguments);

 private:
  void Create(TCommandLine& line);
  void Info(TCommandLine& line);
  void PrintHeader(const std::string& data_path);
  void List(TCommandLine& line);
  void Count(TCommandLine& line);
  // Returns whether the knowledge base is sound.
  bool Check(TCommandLine& line);
  // Returns whether the knowledge base is sound after the repair.
  bool Repair(TCommandLine& line);

  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace kestrel::tools
