#include "engine/os/os_services.h"

#include <cerrno>

namespace kestrel::engine {

// Where nothing can be mapped, every read goes through Read.

int TOsServices::IsLocalFileSystem(TOsHandle, bool* local) {
  *local = false;
  return 0;
}

int TOsServices::Map(TOsHandle, size_t, TOsMapping* mapping) {
  *mapping = TOsMapping{};
  return ENOTSUP;
}

int TOsServices::Unmap(const TOsMapping&) { return EINVAL; }

int TOsServices::ReadMapped(const TOsMapping&, size_t, void*, size_t) { return EINVAL; }

}  // namespace kestrel::engine
