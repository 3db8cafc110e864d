// TForwardingServices: a TOsServices that hands every call to a target.
//
// Derive from it and override the calls to change; the rest keep the
// target's behaviour. Test wrappers (fault injection, a fake clock) and the
// in-memory file list (which keeps the target's clock) are built this way.
#pragma once

#include "engine/os/os_services.h"

namespace kestrel::engine {

class TForwardingServices : public TOsServices {
 public:
  // `target` must outlive this object.
  explicit TForwardingServices(TOsServices& target) : target_(target) {}

  TOsServices& Target() const { return target_; }

  int Open(const std::string& path, TOsOpenMode mode, TOsHandle* handle) override;
  int Create(const std::string& path, bool write_through, TOsHandle* handle) override;
  int Close(TOsHandle handle) override;
  int Read(TOsHandle handle, int64_t offset, void* buffer, size_t count, size_t* done) override;
  int Write(TOsHandle handle, int64_t offset, const void* buffer, size_t count, size_t* done) override;
  int Truncate(TOsHandle handle, int64_t size) override;
  int Size(TOsHandle handle, int64_t* size) override;
  int Flush(TOsHandle handle) override;
  int Lock(TOsHandle handle, int64_t offset, int64_t length) override;
  int Unlock(TOsHandle handle, int64_t offset, int64_t length) override;
  int IsLocalFileSystem(TOsHandle handle, bool* local) override;
  int Map(TOsHandle handle, size_t length, TOsMapping* mapping) override;
  int Unmap(const TOsMapping& mapping) override;
  int ReadMapped(const TOsMapping& mapping, size_t offset, void* buffer, size_t count) override;
  int Delete(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) override;
  bool IsReadOnly(const std::string& path) override;
  std::string FindIgnoringCase(const std::string& path) override;
  uint32_t TickCount() override;
  void Sleep(uint32_t milliseconds) override;
  uint32_t ThreadId() override;
  TOsLocalTime LocalTime() override;

 private:
  TOsServices& target_;
};

}  // namespace kestrel::engine
