/*
 * Translates the browser's names for physical keys into set-1 scan codes, by a search through one
 * constant table. The names tell a key's position and not its letter, so the game's keys stay in
 * place whatever layout the player uses. The browser backend asks here for each key press and
 * release, and uses the code both for the event it passes on and to remember which keys are held.
 */
#include "platform/browser/browser_keys.h"

#include "platform/pc/scan_codes.h"

namespace dustup::platform {

namespace {

// One name and its code; 0 cannot serve as a code, since the lookup returns it for an unknown
// name.
struct tKeyName {
  std::string_view code;
  uint16_t scan;
};

// kExtended marks the keys that set 1 sends with a prefix. It keeps apart keys that share a base
// code, such as Enter and NumpadEnter; without it, letting go of one would release the other in
// the backend's set of held keys.
constexpr tKeyName kKeys[] = {
    {"KeyA", kScanA}, {"KeyB", kScanB}, {"KeyC", kScanC}, {"KeyD", kScanD}, {"KeyE", kScanE}, {"KeyF", kScanF},
    {"KeyG", kScanG}, {"KeyH", kScanH}, {"KeyI", kScanI}, {"KeyJ", kScanJ}, {"KeyK", kScanK}, {"KeyL", kScanL},
    {"KeyM", kScanM}, {"KeyN", kScanN}, {"KeyO", kScanO}, {"KeyP", kScanP}, {"KeyQ", kScanQ}, {"KeyR", kScanR},
    {"KeyS", kScanS}, {"KeyT", kScanT}, {"KeyU", kScanU}, {"KeyV", kScanV}, {"KeyW", kScanW}, {"KeyX", kScanX},
    {"KeyY", kScanY}, {"KeyZ", kScanZ},
    {"Digit1", kScan1}, {"Digit2", kScan2}, {"Digit3", kScan3}, {"Digit4", kScan4}, {"Digit5", kScan5},
    {"Digit6", kScan6}, {"Digit7", kScan7}, {"Digit8", kScan8}, {"Digit9", kScan9}, {"Digit0", kScan0},
    {"F1", kScanF1}, {"F2", kScanF2}, {"F3", kScanF3}, {"F4", kScanF4}, {"F5", kScanF5}, {"F6", kScanF6},
    {"F7", kScanF7}, {"F8", kScanF8}, {"F9", kScanF9}, {"F10", kScanF10}, {"F11", kScanF11}, {"F12", kScanF12},
    {"Enter", kScanEnter}, {"Escape", kScanEscape}, {"Backspace", kScanBackspace}, {"Tab", kScanTab},
    {"Space", kScanSpace}, {"Minus", kScanMinus}, {"Equal", kScanEquals}, {"BracketLeft", kScanLeftBracket},
    {"BracketRight", kScanRightBracket}, {"Backslash", kScanBackslash}, {"Semicolon", kScanSemicolon},
    {"Quote", kScanApostrophe}, {"Backquote", kScanGrave}, {"Comma", kScanComma}, {"Period", kScanPeriod},
    {"Slash", kScanSlash}, {"CapsLock", kScanCapsLock}, {"ScrollLock", kScanScrollLock},
    {"IntlBackslash", kScanNonUsBackslash}, {"NumLock", kScanNumLock},
    {"NumpadMultiply", kScanKeypadMultiply}, {"NumpadSubtract", kScanKeypadMinus}, {"NumpadAdd", kScanKeypadPlus},
    {"Numpad7", kScanKeypad7}, {"Numpad8", kScanKeypad8}, {"Numpad9", kScanKeypad9}, {"Numpad4", kScanKeypad4},
    {"Numpad5", kScanKeypad5}, {"Numpad6", kScanKeypad6}, {"Numpad1", kScanKeypad1}, {"Numpad2", kScanKeypad2},
    {"Numpad3", kScanKeypad3}, {"Numpad0", kScanKeypad0}, {"NumpadDecimal", kScanKeypadPeriod},
    {"ControlLeft", kScanLeftCtrl}, {"ShiftLeft", kScanLeftShift}, {"AltLeft", kScanLeftAlt},
    {"ShiftRight", kScanRightShift},
    {"NumpadEnter", kExtended | kScanKeypadEnter}, {"ControlRight", kExtended | kScanRightCtrl},
    {"NumpadDivide", kExtended | kScanKeypadDivide}, {"AltRight", kExtended | kScanRightAlt},
    {"Home", kExtended | kScanHome}, {"ArrowUp", kExtended | kScanUp}, {"PageUp", kExtended | kScanPageUp},
    {"ArrowLeft", kExtended | kScanLeft}, {"ArrowRight", kExtended | kScanRight}, {"End", kExtended | kScanEnd},
    {"ArrowDown", kExtended | kScanDown}, {"PageDown", kExtended | kScanPageDown},
    {"Insert", kExtended | kScanInsert}, {"Delete", kExtended | kScanDelete},
    {"MetaLeft", kExtended | kScanLeftGui}, {"MetaRight", kExtended | kScanRightGui},
    {"ContextMenu", kExtended | kScanMenu},
};

}  // namespace

// The match is exact, case included: "KeyA" is found, "keya" is not.
uint16_t browserCodeToSet1(std::string_view code) {
  for (const tKeyName& k : kKeys)
    if (k.code == code) return k.scan;
  // Names outside the table, such as "Pause", end here; on 0 the backend sends the game no key
  // event and reports the browser's event as not handled.
  return 0;
}

}  // namespace dustup::platform
