// TTempDir: a fresh directory for one test, removed with everything in it
// when the object goes.
#pragma once

#include <string>

namespace kestrel::testing {

class TTempDir {
 public:
  TTempDir();  // under $TMPDIR, or /tmp; aborts the test program when it cannot
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace kestrel::testing
