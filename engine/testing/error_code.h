// CodeOf: the engine code a call raises, or 0 when it raises nothing, so a
// test states the expected failure in one line:
//   EXPECT_EQ(CodeOf([&] { file.Open(); }), kErrPath);
#pragma once

#include "engine/errors/engine_error.h"

namespace kestrel::testing {

template <typename TCall>
int CodeOf(TCall&& call) {
  try {
    call();
  } catch (const engine::EEngineError& error) {
    return error.Code();
  }
  return 0;
}

// The message of the engine error a call raises, or an empty string.
template <typename TCall>
std::string MessageOf(TCall&& call) {
  try {
    call();
  } catch (const engine::EEngineError& error) {
    return error.what();
  }
  return "";
}

}  // namespace kestrel::testing
