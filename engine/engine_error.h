// EEngineError: the exception every engine failure raises.
//
// Its message is "Engine Error # " + code + " " + the code's text (built from
// the session's last-error context and cut to 127 characters); it carries one
// TEngineErrorItem with the same code and text.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel::engine {

struct TEngineErrorItem {
  int code = 0;
  std::string text;
};

class EEngineError : public std::runtime_error {
 public:
  EEngineError(int code, const std::string& text);

  int Code() const { return items_.front().code; }
  const std::vector<TEngineErrorItem>& Items() const { return items_; }

 private:
  std::vector<TEngineErrorItem> items_;
};

}  // namespace kestrel::engine
