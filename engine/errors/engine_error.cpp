#include "engine/errors/engine_error.h"

namespace kestrel::engine {
namespace {

std::string Cut(const std::string& text) { return text.substr(0, kMaxErrorTextLength); }

}  // namespace

EEngineError::EEngineError(int code, const std::string& text)
    : std::runtime_error("Engine Error # " + std::to_string(code) + " " + Cut(text)),
      items_{TEngineErrorItem{code, Cut(text)}} {}

}  // namespace kestrel::engine
