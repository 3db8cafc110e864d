// Test support: kbtool as a user runs it, the built executable in a
// directory, with its standard output, standard error and exit code.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::testing {

struct TRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline std::string Quoted(const std::string& argument) {
  std::string result = "'";
  for (char c : argument) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs KBTOOL_PATH with `arguments` in `directory`; the output goes through
// the files ".out" and ".err" there.
inline TRun RunKbtool(const std::string& directory, const std::vector<std::string>& arguments) {
  std::string command = "cd " + Quoted(directory) + " && " + Quoted(KBTOOL_PATH);
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  command += " >" + Quoted(directory + "/.out") + " 2>" + Quoted(directory + "/.err");
  const int status = std::system(command.c_str());
  TRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadAll(directory + "/.out");
  run.err = ReadAll(directory + "/.err");
  return run;
}

}  // namespace kestrel::testing
