#include "engine/access/file_session.h"

#include "engine/errors/engine_error.h"
#include "engine/os/lock_map.h"
#include "engine/os/memory_services.h"
#include "engine/os/posix_services.h"

namespace kestrel::engine {
namespace {

// Engine start and end are guarded so that two threads never make or free the
// session at once.
std::mutex& StartMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<TFileSession>& TheSession() {
  static std::unique_ptr<TFileSession> session;
  return session;
}

}  // namespace

// Each process draws different reader bytes, so the generator is seeded from
// the system's entropy rather than a constant.
TFileSession::TFileSession()
    : posix_(std::make_unique<TPosixServices>()),
      memory_(std::make_unique<TMemoryServices>(*posix_)),
      disk_(posix_.get()),
      random_(std::random_device{}()) {}

TFileSession::~TFileSession() = default;

void TFileSession::Start() {
  std::lock_guard<std::mutex> guard(StartMutex());
  if (!TheSession()) TheSession() = std::make_unique<TFileSession>();
}

void TFileSession::End() {
  std::lock_guard<std::mutex> guard(StartMutex());
  TheSession().reset();
}

TFileSession& TFileSession::Instance() {
  std::lock_guard<std::mutex> guard(StartMutex());
  if (!TheSession()) throw EEngineError(kErrNotInitialized, ErrorText(kErrNotInitialized, {}));
  return *TheSession();
}

void TFileSession::SetDisk(TOsServices* services) { disk_ = services != nullptr ? services : posix_.get(); }

TMemoryServices& TFileSession::MemoryFiles() const { return *memory_; }

TOsServices& TFileSession::ServicesFor(bool in_memory) const {
  return in_memory ? static_cast<TOsServices&>(*memory_) : *disk_;
}

uint32_t TFileSession::RandomReaderByte() {
  return std::uniform_int_distribution<uint32_t>(kMinReaderByte, kMaxReaderByte)(random_);
}

void TFileSession::Raise(int code, const TErrorContext& context) {
  last_error_ = context;
  last_error_.code = code;
  throw EEngineError(code, ErrorText(code, last_error_));
}

}  // namespace kestrel::engine
