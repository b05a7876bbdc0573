// The browser's key names as set-1 scan codes: every key the window backend knows has a name in
// the browser that gives the same code, so the two builds play the same key table; keypad and
// extended twins stay apart; names of keys a PC keyboard does not have give nothing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/browser/browser_keys.h"
#include "platform/pc/scan_codes.h"
#include "platform/sdl/sdl_keys.h"

namespace dustup::platform {
namespace {

// KeyboardEvent.code values of a full keyboard, as browsers name them (the UI Events list of
// writing-system, functional, control-pad, arrow-pad, numpad and media keys).
const char* const kBrowserCodes[] = {
    "Backquote", "Backslash", "BracketLeft", "BracketRight", "Comma", "Digit0", "Digit1", "Digit2", "Digit3",
    "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9", "Equal", "IntlBackslash", "IntlRo", "IntlYen",
    "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM",
    "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ",
    "Minus", "Period", "Quote", "Semicolon", "Slash", "AltLeft", "AltRight", "Backspace", "CapsLock",
    "ContextMenu", "ControlLeft", "ControlRight", "Enter", "MetaLeft", "MetaRight", "ShiftLeft", "ShiftRight",
    "Space", "Tab", "Convert", "KanaMode", "NonConvert", "Delete", "End", "Help", "Home", "Insert", "PageDown",
    "PageUp", "ArrowDown", "ArrowLeft", "ArrowRight", "ArrowUp", "NumLock", "Numpad0", "Numpad1", "Numpad2",
    "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9", "NumpadAdd", "NumpadComma",
    "NumpadDecimal", "NumpadDivide", "NumpadEnter", "NumpadEqual", "NumpadMultiply", "NumpadSubtract",
    "Escape", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "Fn",
    "PrintScreen", "ScrollLock", "Pause", "AudioVolumeMute", "AudioVolumeUp", "MediaPlayPause", "Power",
};

TEST(BrowserKeys, EveryKeyOfTheWindowHasABrowserNameWithTheSameCode) {
  std::map<uint16_t, std::string> byCode;
  for (const char* name : kBrowserCodes) {
    const uint16_t code = browserCodeToSet1(name);
    if (!code) continue;
    const auto [at, fresh] = byCode.emplace(code, name);
    EXPECT_TRUE(fresh) << name << " and " << at->second << " give the same code";
  }
  for (int s = 0; s < SDL_NUM_SCANCODES; s++) {
    const uint16_t code = sdlToSet1(SDL_Scancode(s));
    if (code) {
      EXPECT_TRUE(byCode.count(code)) << SDL_GetScancodeName(SDL_Scancode(s)) << " has no browser name";
    }
  }
}

TEST(BrowserKeys, TwinsStayApartAndForeignKeysGiveNothing) {
  const struct {
    const char* name;
    uint16_t code;
  } cases[] = {
      {"ArrowUp", kExtended | kScanUp}, {"Numpad8", kScanKeypad8}, {"NumpadEnter", kExtended | kScanKeypadEnter},
      {"Enter", kScanEnter}, {"ControlRight", kExtended | kScanRightCtrl}, {"ControlLeft", kScanLeftCtrl},
      {"KeyA", kScanA}, {"Fn", 0}, {"Power", 0}, {"", 0}, {"keya", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(browserCodeToSet1(c.name), c.code) << c.name;
}

}  // namespace
}  // namespace dustup::platform
