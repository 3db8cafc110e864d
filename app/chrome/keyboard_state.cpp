#include "app/chrome/keyboard_state.h"

#include <QGuiApplication>

// Xlib's macros (Status, Bool, None) break Qt's headers: X11 comes last.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace kestrel::app::chrome {
namespace {

// Bits of the core indicator state as the X server numbers its LEDs.
constexpr unsigned kCapsLed = 1u << 0;
constexpr unsigned kNumLed = 1u << 1;
constexpr unsigned kScrollLed = 1u << 2;

}  // namespace

TKeyboardState::TKeyboardState() {
  // Only ask an X server when the windows run on one.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) display_ = XOpenDisplay(nullptr);
}

TKeyboardState::~TKeyboardState() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

std::optional<TLockStates> TKeyboardState::Read() const {
  if (display_ == nullptr) return std::nullopt;
  unsigned state = 0;
  if (XkbGetIndicatorState(static_cast<Display*>(display_), XkbUseCoreKbd, &state) != Success)
    return std::nullopt;
  return TLockStates{(state & kCapsLed) != 0, (state & kNumLed) != 0, (state & kScrollLed) != 0};
}

}  // namespace kestrel::app::chrome
