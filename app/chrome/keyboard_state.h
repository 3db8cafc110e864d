// TKeyboardState: the Caps, Num and Scroll Lock states read from the X
// server. Without an X server (another platform, or no display) every state
// is unknown and the panels stay blank.
#pragma once

#include <optional>

namespace kestrel::app::chrome {

struct TLockStates {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

class TKeyboardState {
 public:
  TKeyboardState();
  ~TKeyboardState();
  TKeyboardState(const TKeyboardState&) = delete;
  TKeyboardState& operator=(const TKeyboardState&) = delete;

  // Empty when there is no X server to ask.
  std::optional<TLockStates> Read() const;

 private:
  void* display_ = nullptr;  // the X11 Display, opened for this object only
};

}  // namespace kestrel::app::chrome
