// EEngineError: the exception every engine failure raises.
//
// Its message is "Engine Error # " + code + " " + the code's text (built from
// the session's last-error context); the text is cut to 127 characters before
// the prefix is put in front, so the message may be longer. It carries one
// TEngineErrorItem with the same code and the cut text.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel::engine {

inline constexpr size_t kMaxErrorTextLength = 127;

struct TEngineErrorItem {
  int code = 0;
  std::string text;
};

class EEngineError : public std::runtime_error {
 public:
  // `text` is cut to kMaxErrorTextLength characters.
  EEngineError(int code, const std::string& text);

  int Code() const { return items_.front().code; }
  const std::vector<TEngineErrorItem>& Items() const { return items_; }

 private:
  std::vector<TEngineErrorItem> items_;
};

}  // namespace kestrel::engine
