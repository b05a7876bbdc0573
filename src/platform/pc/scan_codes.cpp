#include "platform/pc/scan_codes.h"

#include <cctype>
#include <charconv>

namespace dustup::platform {

namespace {

struct tKeyName {
  const char* name;
  uint16_t code;
};

constexpr tKeyName kNames[] = {
    {"Escape", 0x01}, {"Esc", 0x01}, {"1", 0x02}, {"2", 0x03}, {"3", 0x04}, {"4", 0x05},
    {"5", 0x06}, {"6", 0x07}, {"7", 0x08}, {"8", 0x09}, {"9", 0x0A}, {"0", 0x0B},
    {"Minus", 0x0C}, {"-", 0x0C}, {"Equals", 0x0D}, {"=", 0x0D}, {"Backspace", 0x0E},
    {"Tab", 0x0F}, {"Q", 0x10}, {"W", 0x11}, {"E", 0x12}, {"R", 0x13}, {"T", 0x14},
    {"Y", 0x15}, {"U", 0x16}, {"I", 0x17}, {"O", 0x18}, {"P", 0x19}, {"LeftBracket", 0x1A},
    {"[", 0x1A}, {"RightBracket", 0x1B}, {"]", 0x1B}, {"Enter", 0x1C}, {"LeftCtrl", 0x1D},
    {"Ctrl", 0x1D}, {"A", 0x1E}, {"S", 0x1F}, {"D", 0x20}, {"F", 0x21}, {"G", 0x22},
    {"H", 0x23}, {"J", 0x24}, {"K", 0x25}, {"L", 0x26}, {"Semicolon", 0x27},
    {"Apostrophe", 0x28}, {"Grave", 0x29}, {"LeftShift", 0x2A}, {"Shift", 0x2A},
    {"Backslash", 0x2B}, {"Z", 0x2C}, {"X", 0x2D}, {"C", 0x2E}, {"V", 0x2F}, {"B", 0x30},
    {"N", 0x31}, {"M", 0x32}, {"Comma", 0x33}, {"Period", 0x34}, {"Slash", 0x35},
    {"RightShift", 0x36}, {"KeypadMultiply", 0x37}, {"LeftAlt", 0x38}, {"Alt", 0x38},
    {"Space", 0x39}, {"CapsLock", 0x3A}, {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D},
    {"F4", 0x3E}, {"F5", 0x3F}, {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43},
    {"F10", 0x44}, {"NumLock", 0x45}, {"ScrollLock", 0x46}, {"Keypad7", 0x47},
    {"Keypad8", 0x48}, {"Keypad9", 0x49}, {"KeypadMinus", 0x4A}, {"Keypad4", 0x4B},
    {"Keypad5", 0x4C}, {"Keypad6", 0x4D}, {"KeypadPlus", 0x4E}, {"Keypad1", 0x4F},
    {"Keypad2", 0x50}, {"Keypad3", 0x51}, {"Keypad0", 0x52}, {"KeypadPeriod", 0x53},
    {"F11", 0x57}, {"F12", 0x58}, {"KeypadEnter", 0xE01C}, {"RightCtrl", 0xE01D},
    {"KeypadDivide", 0xE035}, {"RightAlt", 0xE038}, {"Home", 0xE047}, {"Up", 0xE048},
    {"PageUp", 0xE049}, {"Left", 0xE04B}, {"Right", 0xE04D}, {"End", 0xE04F},
    {"Down", 0xE050}, {"PageDown", 0xE051}, {"Insert", 0xE052}, {"Delete", 0xE053},
};

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  }
  return true;
}

bool validCode(uint32_t code) {
  const uint32_t low = code & 0xFF;
  return (code >> 8 == 0 || code >> 8 == 0xE0) && low >= 1 && low <= 0x7F;
}

}  // namespace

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
  const bool hex = name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X');
  const char* first = name.data() + (hex ? 2 : 0);
  const char* last = name.data() + name.size();
  const auto r = std::from_chars(first, last, value, hex ? 16 : 10);
  if (r.ec != std::errc() || r.ptr != last || !validCode(value)) return false;
  code = uint16_t(value);
  return true;
}

}  // namespace dustup::platform
