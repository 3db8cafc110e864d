// TFileSession: the engine's per-process state.
//
// Holds the operating-system seam used for files on disk (replaceable by
// tests), the in-memory file list of the InMemory mode, the password list, the
// private directory, the random generator of the reader bytes and the context
// of the last error. Raise() is the single way an engine error is thrown.
//
// One session exists from Start() to End(); Instance() before Start() fails
// with 10758. Tests may also make sessions of their own and hand them to the
// objects they build.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "engine/access/password_list.h"
#include "engine/errors/error_codes.h"
#include "engine/os/os_services.h"

namespace kestrel::engine {

class TMemoryServices;

class TFileSession {
 public:
  TFileSession();
  ~TFileSession();

  // The process-wide session.
  static void Start();
  static void End();
  static TFileSession& Instance();  // 10758 when not started

  // Files on disk go through this seam; a test may put a wrapper in its place.
  TOsServices& Disk() const { return *disk_; }
  void SetDisk(TOsServices* services);  // nullptr restores the POSIX services
  TMemoryServices& MemoryFiles() const;
  // The seam a file uses: the in-memory list or the disk.
  TOsServices& ServicesFor(bool in_memory) const;

  TPasswordList& Passwords() { return passwords_; }
  // Asked when an encrypted table's password is not in the list: `go_on`
  // starts as no; a yes makes the table look in the list again. The editor
  // shows its password dialog here; without a handler the open fails with
  // 10498.
  std::function<void(bool& go_on)> OnPassword;
  const std::string& PrivateDir() const { return private_dir_; }
  void SetPrivateDir(const std::string& dir) { private_dir_ = dir; }

  // A reader byte offset r in 1..65534, from a generator seeded at start.
  uint32_t RandomReaderByte();

  const TErrorContext& LastError() const { return last_error_; }
  // Stores the context and throws EEngineError with the code's text.
  [[noreturn]] void Raise(int code, const TErrorContext& context);

 private:
  std::unique_ptr<TOsServices> posix_;
  std::unique_ptr<TMemoryServices> memory_;
  TOsServices* disk_;
  TPasswordList passwords_;
  std::string private_dir_;
  std::mt19937 random_;
  TErrorContext last_error_;
};

}  // namespace kestrel::engine
