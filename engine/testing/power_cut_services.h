// TPowerCutServices: a disk that loses what it never synced.
//
// It forwards to a target seam (files on disk) and keeps, for every file it
// saw, the bytes a power cut would leave: the file as it was when first
// opened, then every write made through a write-through handle at once, and
// the whole file at each Flush. Truncations and writes through other handles
// count only from the next Flush of that file. A created file counts as
// created and empty.
//
//   StopAfter(n)  the n-th write, truncation or flush from now and every later
//                 one fail with EIO and change nothing: the machine is off
//   Calls()       writes, truncations and flushes so far
//   PowerCut()    once every handle is closed: each file gets back the bytes
//                 the cut leaves (the target's files are rewritten)
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/os/forwarding_services.h"

namespace kestrel::testing {

class TPowerCutServices : public engine::TForwardingServices {
 public:
  explicit TPowerCutServices(engine::TOsServices& target) : engine::TForwardingServices(target) {}

  void StopAfter(int n) { stop_at_ = calls_ + n; }
  int Calls() const { return calls_; }
  void PowerCut();

  int Open(const std::string& path, engine::TOsOpenMode mode, engine::TOsHandle* handle) override;
  int Create(const std::string& path, bool write_through, engine::TOsHandle* handle) override;
  int Close(engine::TOsHandle handle) override;
  int Write(engine::TOsHandle handle, int64_t offset, const void* buffer, size_t count,
            size_t* done) override;
  int Truncate(engine::TOsHandle handle, int64_t size) override;
  int Flush(engine::TOsHandle handle) override;

 private:
  struct THandle {
    std::string path;
    bool write_through = false;
  };
  // Counts a changing call; false when the machine is off.
  bool Running();
  std::string ReadWhole(engine::TOsHandle handle);

  std::map<engine::TOsHandle, THandle> handles_;
  std::map<std::string, std::string> durable_;
  int calls_ = 0;
  int stop_at_ = 0;  // 0: never
};

}  // namespace kestrel::testing
