/*
 * Passes each operation on to the object behind target_ with arguments and result unchanged,
 * adding no check, lock or state of its own. The forwarding runs one way: a derived class's
 * override is seen by callers of the wrapper, while calls the target makes to its own methods stay
 * inside the target. Overriding Exists, for example, leaves a Rename that consults Exists within
 * the target unaffected.
 */
#include "engine/os/forwarding_services.h"

namespace kestrel::engine {

// The target writes the handle, so its number has meaning only to the target; an override that
// issues its own handles must also override the methods that take one.
int TForwardingServices::Open(const std::string& path, TOsOpenMode mode, TOsHandle* handle) {
  return target_.Open(path, mode, handle);
}
int TForwardingServices::Create(const std::string& path, bool write_through, TOsHandle* handle) {
  return target_.Create(path, write_through, handle);
}
int TForwardingServices::Close(TOsHandle handle) { return target_.Close(handle); }
int TForwardingServices::Read(TOsHandle handle, int64_t offset, void* buffer, size_t count, size_t* done) {
  return target_.Read(handle, offset, buffer, count, done);
}
int TForwardingServices::Write(TOsHandle handle, int64_t offset, const void* buffer, size_t count,
                               size_t* done) {
  return target_.Write(handle, offset, buffer, count, done);
}
int TForwardingServices::Truncate(TOsHandle handle, int64_t size) { return target_.Truncate(handle, size); }
// This call and the three mapping calls have defaults in TOsServices, so without these forwards a
// wrapper would still compile but would hide the target's ability to map files.
int TForwardingServices::IsLocalFileSystem(TOsHandle handle, bool* local) {
  return target_.IsLocalFileSystem(handle, local);
}
int TForwardingServices::Map(TOsHandle handle, size_t length, TOsMapping* mapping) {
  return target_.Map(handle, length, mapping);
}
int TForwardingServices::Unmap(const TOsMapping& mapping) { return target_.Unmap(mapping); }
int TForwardingServices::ReadMapped(const TOsMapping& mapping, size_t offset, void* buffer, size_t count) {
  return target_.ReadMapped(mapping, offset, buffer, count);
}
int TForwardingServices::Size(TOsHandle handle, int64_t* size) { return target_.Size(handle, size); }
int TForwardingServices::Flush(TOsHandle handle) { return target_.Flush(handle); }
int TForwardingServices::Lock(TOsHandle handle, int64_t offset, int64_t length) {
  return target_.Lock(handle, offset, length);
}
int TForwardingServices::Unlock(TOsHandle handle, int64_t offset, int64_t length) {
  return target_.Unlock(handle, offset, length);
}
int TForwardingServices::Delete(const std::string& path) { return target_.Delete(path); }
int TForwardingServices::Rename(const std::string& from, const std::string& to) {
  return target_.Rename(from, to);
}
bool TForwardingServices::Exists(const std::string& path) { return target_.Exists(path); }
bool TForwardingServices::IsReadOnly(const std::string& path) { return target_.IsReadOnly(path); }
std::string TForwardingServices::FindIgnoringCase(const std::string& path) {
  return target_.FindIgnoringCase(path);
}
// A wrapper that replaces only this clock still really waits in Sleep, which goes to the target.
uint32_t TForwardingServices::TickCount() { return target_.TickCount(); }
void TForwardingServices::Sleep(uint32_t milliseconds) { target_.Sleep(milliseconds); }
uint32_t TForwardingServices::ThreadId() { return target_.ThreadId(); }
TOsLocalTime TForwardingServices::LocalTime() { return target_.LocalTime(); }

}  // namespace kestrel::engine
