// TCommandLine: one kbtool invocation split into its command, the knowledge
// base path and the options, checked against what the command accepts.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel::tools {

// A malformed command line; kbtool prints it with the usage hint and exits 2.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCommandLine {
 public:
  // `arguments` excludes the program name. An empty command means none was
  // given; "--help" anywhere sets Help() and skips the other checks.
  explicit TCommandLine(const std::vector<std::string>& arguments);

  const std::string& Command() const { return command_; }
  bool Help() const { return help_; }

  // Throws EUsageError unless exactly one positional argument was given and
  // every option is in `value_options` (take a value) or `flags`.
  void Require(const std::set<std::string>& value_options, const std::set<std::string>& flags);
  // The same for a command that takes `arguments` (their names, for the
  // message when one is missing) after the knowledge base.
  void Require(const std::set<std::string>& value_options, const std::set<std::string>& flags,
               const std::vector<std::string>& arguments);

  const std::string& KnowledgeBase() const { return positionals_.front(); }
  // The argument `i` (from 0) after the knowledge base.
  const std::string& Argument(size_t i) const { return positionals_.at(i + 1); }
  bool Flag(const std::string& name) const { return options_.contains(name); }
  std::optional<std::string> Value(const std::string& name) const;
  // Throws EUsageError when the value is not a whole number.
  std::optional<int> IntegerValue(const std::string& name) const;

 private:
  std::string command_;
  bool help_ = false;
  std::vector<std::string> positionals_;
  // Options in order of appearance; a value option's value is the next argument.
  std::vector<std::string> raw_;
  std::map<std::string, std::string> options_;
};

}  // namespace kestrel::tools
