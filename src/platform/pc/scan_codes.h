#pragma once
// The one key vocabulary inside the system: PC set-1 scan codes, as the keyboard controller
// delivers them and as the game's key bindings, the held-key table and the scripts name them.
//
// An extended key (the arrows, Home, the right Ctrl and Alt...) arrives as the byte 0xE0 and then
// its code. The held-key table, and so every binding, sees the code alone: kScanUp is 0x48, the
// same as the keypad's 8. Where a key must be told from its keypad twin (the SDL translation, the
// script names) it is written kExtended | kScanUp, a 16-bit code 0xE048.

#include <cstdint>
#include <string_view>

namespace dustup {

constexpr uint16_t kExtended = 0xE000;
// The byte sent before an extended key's code.
constexpr uint8_t kExtendedPrefix = 0xE0;

constexpr uint8_t kScanEscape = 0x01;
constexpr uint8_t kScan1 = 0x02, kScan2 = 0x03, kScan3 = 0x04, kScan4 = 0x05, kScan5 = 0x06;
constexpr uint8_t kScan6 = 0x07, kScan7 = 0x08, kScan8 = 0x09, kScan9 = 0x0A, kScan0 = 0x0B;
constexpr uint8_t kScanMinus = 0x0C, kScanEquals = 0x0D, kScanBackspace = 0x0E, kScanTab = 0x0F;
constexpr uint8_t kScanQ = 0x10, kScanW = 0x11, kScanE = 0x12, kScanR = 0x13, kScanT = 0x14;
constexpr uint8_t kScanY = 0x15, kScanU = 0x16, kScanI = 0x17, kScanO = 0x18, kScanP = 0x19;
constexpr uint8_t kScanLeftBracket = 0x1A, kScanRightBracket = 0x1B, kScanEnter = 0x1C;
constexpr uint8_t kScanLeftCtrl = 0x1D;
constexpr uint8_t kScanA = 0x1E, kScanS = 0x1F, kScanD = 0x20, kScanF = 0x21, kScanG = 0x22;
constexpr uint8_t kScanH = 0x23, kScanJ = 0x24, kScanK = 0x25, kScanL = 0x26;
constexpr uint8_t kScanSemicolon = 0x27, kScanApostrophe = 0x28, kScanGrave = 0x29;
constexpr uint8_t kScanLeftShift = 0x2A, kScanBackslash = 0x2B;
constexpr uint8_t kScanZ = 0x2C, kScanX = 0x2D, kScanC = 0x2E, kScanV = 0x2F, kScanB = 0x30;
constexpr uint8_t kScanN = 0x31, kScanM = 0x32;
constexpr uint8_t kScanComma = 0x33, kScanPeriod = 0x34, kScanSlash = 0x35, kScanRightShift = 0x36;
constexpr uint8_t kScanKeypadMultiply = 0x37, kScanLeftAlt = 0x38, kScanSpace = 0x39, kScanCapsLock = 0x3A;
constexpr uint8_t kScanF1 = 0x3B, kScanF2 = 0x3C, kScanF3 = 0x3D, kScanF4 = 0x3E, kScanF5 = 0x3F;
constexpr uint8_t kScanF6 = 0x40, kScanF7 = 0x41, kScanF8 = 0x42, kScanF9 = 0x43, kScanF10 = 0x44;
constexpr uint8_t kScanNumLock = 0x45, kScanScrollLock = 0x46;
constexpr uint8_t kScanKeypad7 = 0x47, kScanKeypad8 = 0x48, kScanKeypad9 = 0x49, kScanKeypadMinus = 0x4A;
constexpr uint8_t kScanKeypad4 = 0x4B, kScanKeypad5 = 0x4C, kScanKeypad6 = 0x4D, kScanKeypadPlus = 0x4E;
constexpr uint8_t kScanKeypad1 = 0x4F, kScanKeypad2 = 0x50, kScanKeypad3 = 0x51;
constexpr uint8_t kScanKeypad0 = 0x52, kScanKeypadPeriod = 0x53;
constexpr uint8_t kScanNonUsBackslash = 0x56, kScanF11 = 0x57, kScanF12 = 0x58;
// Extended keys, by their second byte.
constexpr uint8_t kScanKeypadEnter = kScanEnter, kScanRightCtrl = kScanLeftCtrl;
constexpr uint8_t kScanKeypadDivide = kScanSlash, kScanRightAlt = kScanLeftAlt;
constexpr uint8_t kScanHome = kScanKeypad7, kScanUp = kScanKeypad8, kScanPageUp = kScanKeypad9;
constexpr uint8_t kScanLeft = kScanKeypad4, kScanRight = kScanKeypad6;
constexpr uint8_t kScanEnd = kScanKeypad1, kScanDown = kScanKeypad2, kScanPageDown = kScanKeypad3;
constexpr uint8_t kScanInsert = kScanKeypad0, kScanDelete = kScanKeypadPeriod;
constexpr uint8_t kScanLeftGui = 0x5B, kScanRightGui = 0x5C, kScanMenu = 0x5D;

// Added to a key's code when it is let go.
constexpr uint8_t kScanRelease = 0x80;

namespace platform {

// "Escape", "Space", "A", "F12", "Left", "[" ... (case-insensitive), or a number such as
// "0x39" or "57". False when the name is unknown or the number is no scan code.
bool scanCodeByName(std::string_view name, uint16_t& code);
// The first of the names above for the code ("[" rather than "LeftBracket"); empty for a code
// without one.
std::string_view scanCodeName(uint16_t code);

}  // namespace platform
}  // namespace dustup
