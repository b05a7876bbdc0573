/*
 * Translates between key names and scan codes through one table. scanCodeName returns the first
 * name listed for a code; scanCodeByName tries the names first, then reads the text as a decimal
 * or 0x number, so that keys without a name can still be given.
 */
#include "platform/pc/scan_codes.h"

#include <cctype>
#include <charconv>

namespace dustup::platform {

namespace {

struct tKeyName {
  const char* name;
  uint16_t code;
};

// Order matters where a code has several names: the first is the one scanCodeName gives back, so
// kScanEscape reads as "Escape" although "Esc" is accepted too. Extended keys include kExtended in
// their code, which keeps them apart from the plain keys.
constexpr tKeyName kNames[] = {
    {"Escape", kScanEscape}, {"Esc", kScanEscape}, {"1", kScan1}, {"2", kScan2}, {"3", kScan3},
    {"4", kScan4}, {"5", kScan5}, {"6", kScan6}, {"7", kScan7}, {"8", kScan8}, {"9", kScan9},
    {"0", kScan0}, {"-", kScanMinus}, {"Minus", kScanMinus}, {"=", kScanEquals},
    {"Equals", kScanEquals}, {"Backspace", kScanBackspace}, {"Tab", kScanTab}, {"Q", kScanQ}, {"W", kScanW},
    {"E", kScanE}, {"R", kScanR}, {"T", kScanT}, {"Y", kScanY}, {"U", kScanU}, {"I", kScanI},
    {"O", kScanO}, {"P", kScanP}, {"[", kScanLeftBracket}, {"LeftBracket", kScanLeftBracket},
    {"]", kScanRightBracket}, {"RightBracket", kScanRightBracket}, {"Enter", kScanEnter},
    {"LeftCtrl", kScanLeftCtrl}, {"Ctrl", kScanLeftCtrl}, {"A", kScanA}, {"S", kScanS}, {"D", kScanD},
    {"F", kScanF}, {"G", kScanG}, {"H", kScanH}, {"J", kScanJ}, {"K", kScanK}, {"L", kScanL},
    {"Semicolon", kScanSemicolon}, {"Apostrophe", kScanApostrophe}, {"Grave", kScanGrave},
    {"LeftShift", kScanLeftShift}, {"Shift", kScanLeftShift}, {"Backslash", kScanBackslash},
    {"Z", kScanZ}, {"X", kScanX}, {"C", kScanC}, {"V", kScanV}, {"B", kScanB}, {"N", kScanN},
    {"M", kScanM}, {"Comma", kScanComma}, {"Period", kScanPeriod}, {"Slash", kScanSlash},
    {"RightShift", kScanRightShift}, {"KeypadMultiply", kScanKeypadMultiply}, {"LeftAlt", kScanLeftAlt},
    {"Alt", kScanLeftAlt}, {"Space", kScanSpace}, {"CapsLock", kScanCapsLock}, {"F1", kScanF1},
    {"F2", kScanF2}, {"F3", kScanF3}, {"F4", kScanF4}, {"F5", kScanF5}, {"F6", kScanF6},
    {"F7", kScanF7}, {"F8", kScanF8}, {"F9", kScanF9}, {"F10", kScanF10}, {"NumLock", kScanNumLock},
    {"ScrollLock", kScanScrollLock}, {"Keypad7", kScanKeypad7}, {"Keypad8", kScanKeypad8},
    {"Keypad9", kScanKeypad9}, {"KeypadMinus", kScanKeypadMinus}, {"Keypad4", kScanKeypad4},
    {"Keypad5", kScanKeypad5}, {"Keypad6", kScanKeypad6}, {"KeypadPlus", kScanKeypadPlus},
    {"Keypad1", kScanKeypad1}, {"Keypad2", kScanKeypad2}, {"Keypad3", kScanKeypad3},
    {"Keypad0", kScanKeypad0}, {"KeypadPeriod", kScanKeypadPeriod}, {"F11", kScanF11},
    {"F12", kScanF12}, {"KeypadEnter", kExtended | kScanKeypadEnter},
    {"RightCtrl", kExtended | kScanRightCtrl}, {"KeypadDivide", kExtended | kScanKeypadDivide},
    {"RightAlt", kExtended | kScanRightAlt}, {"Home", kExtended | kScanHome},
    {"Up", kExtended | kScanUp}, {"PageUp", kExtended | kScanPageUp}, {"Left", kExtended | kScanLeft},
    {"Right", kExtended | kScanRight}, {"End", kExtended | kScanEnd}, {"Down", kExtended | kScanDown},
    {"PageDown", kExtended | kScanPageDown}, {"Insert", kExtended | kScanInsert},
    {"Delete", kExtended | kScanDelete},
};

// Compares without regard to case. The casts to uint8_t are needed because tolower is undefined
// for negative values other than EOF, which a signed char can hold.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  }
  return true;
}

// Accepts a make code alone or behind the 0xE0 prefix. The low byte stops at 0x7F because bit 7
// marks a key's release: 0xE048 passes, while 0xE0C8 and 0x148 fail.
bool validCode(uint32_t code) {
  const uint32_t low = code & 0xFF;
  return (code >> 8 == 0 || code >> 8 == 0xE0) && low >= 1 && low <= 0x7F;
}

}  // namespace

// An unlisted code gives an empty view. The others point at string literals, so they stay valid
// for the whole run.
std::string_view scanCodeName(uint16_t code) {
  for (const tKeyName& k : kNames)
    if (k.code == code) return k.name;
  return {};
}

bool scanCodeByName(std::string_view name, uint16_t& code) {
  for (const tKeyName& k : kNames) {
    if (sameName(name, k.name)) {
      code = k.code;
      return true;
    }
  }
  // Numbers: more than one character, so that the digit keys keep their names.
  if (name.size() < 2) return false;
  uint32_t value = 0;
  // "0x1C" and "28" both give 28. A bare "0x" is too short to count as hex, so it is read as
  // decimal, stops at the x and is refused. "05" gives code 5, whereas "5" has already matched the
  // digit key's name.
  const bool hex = name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X');
  const char* first = name.data() + (hex ? 2 : 0);
  const char* last = name.data() + name.size();
  const auto r = std::from_chars(first, last, value, hex ? 16 : 10);
  // The whole text must be used up, so "28z" fails, as does a number too large for 32 bits. On
  // failure the caller's code keeps its old value.
  if (r.ec != std::errc() || r.ptr != last || !validCode(value)) return false;
  // Nothing is lost in narrowing, since validCode admits nothing above 0xE07F.
  code = uint16_t(value);
  return true;
}

}  // namespace dustup::platform
