/*
 * Splits a command line in two stages. The constructor only takes off the command and looks for
 * help, keeping the rest raw, because which options take a value depends on the command. Require
 * then sorts the raw arguments into positionals and options, and must have succeeded before the
 * knowledge base, arguments or options are read.
 */
#include "tools/command_line.h"

#include <charconv>

namespace kestrel::tools {

TCommandLine::TCommandLine(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") help_ = true;
  }
  size_t position = 0;
  // A first argument that starts with a dash leaves the command empty and stays among the raw
  // arguments.
  if (position < arguments.size() && !arguments[position].starts_with("-")) command_ = arguments[position++];
  raw_.assign(arguments.begin() + static_cast<std::ptrdiff_t>(position), arguments.end());
}

void TCommandLine::Require(const std::set<std::string>& value_options, const std::set<std::string>& flags) {
  Require(value_options, flags, {});
}

void TCommandLine::Require(const std::set<std::string>& value_options, const std::set<std::string>& flags,
                           const std::vector<std::string>& arguments) {
  positionals_.clear();
  options_.clear();
  for (size_t i = 0; i < raw_.size(); ++i) {
    const std::string& argument = raw_[i];
    // Only a double dash marks an option, so "-x" counts as a positional argument.
    if (!argument.starts_with("--")) {
      positionals_.push_back(argument);
      continue;
    }
    if (value_options.contains(argument)) {
      if (i + 1 >= raw_.size()) throw EUsageError("option " + argument + " needs a value");
      if (options_.contains(argument)) throw EUsageError("option " + argument + " given twice");
      // The next argument is taken whatever it looks like, so a value may itself begin with
      // dashes.
      options_[argument] = raw_[++i];
    } else if (flags.contains(argument)) {
      options_[argument] = "";
    } else {
      throw EUsageError("unknown option " + argument + " for " + command_);
    }
  }
  if (positionals_.empty())
    throw EUsageError(command_ + " needs the knowledge base (its data file, e.g. kb.dat)");
  // positionals_[0] is the knowledge base, so one name in arguments calls for two positionals.
  // With only the base given, 1 <= 1 holds and arguments[0] is named as missing; with three given,
  // 3 > 2 and positionals_[2] is reported below.
  if (positionals_.size() <= arguments.size()) {
    throw EUsageError(command_ + " needs the " + arguments[positionals_.size() - 1] +
                      " after the knowledge base");
  }
  if (positionals_.size() > arguments.size() + 1) {
    throw EUsageError("unexpected argument '" + positionals_[arguments.size() + 1] + "'");
  }
}

std::optional<std::string> TCommandLine::Value(const std::string& name) const {
  auto found = options_.find(name);
  if (found == options_.end()) return std::nullopt;
  return found->second;
}

std::optional<int> TCommandLine::IntegerValue(const std::string& name) const {
  std::optional<std::string> text = Value(name);
  if (!text) return std::nullopt;
  int value = 0;
  const char* end = text->data() + text->size();
  auto [stop, error] = std::from_chars(text->data(), end, value);
  // "12x" stops before the end and a number beyond int sets error, so both are refused rather than
  // cut short.
  if (text->empty() || error != std::errc() || stop != end) {
    throw EUsageError("option " + name + " needs a whole number, not '" + *text + "'");
  }
  return value;
}

}  // namespace kestrel::tools
