/*
 * Translates one key position into the code a PC keyboard uses for it, by arithmetic where both
 * numberings run in step and by a table or a switch where they do not. The range tests come first
 * and return, so the switch decides only for keys outside the letters, the digit row and F1 to
 * F10. No state is kept and presses are not told from releases: the result names the key alone.
 */
#include "platform/sdl/sdl_keys.h"

#include "platform/pc/scan_codes.h"

namespace dustup::platform {

uint16_t sdlToSet1(SDL_Scancode s) {
  // Letters: SDL orders them A..Z, set 1 by keyboard rows.
  static constexpr uint8_t kLetters[26] = {kScanA, kScanB, kScanC, kScanD, kScanE, kScanF, kScanG, kScanH, kScanI,
                                           kScanJ, kScanK, kScanL, kScanM, kScanN, kScanO, kScanP, kScanQ, kScanR,
                                           kScanS, kScanT, kScanU, kScanV, kScanW, kScanX, kScanY, kScanZ};
  // Indexed by the distance from A, so the table must stay in alphabetical order: SDL_SCANCODE_C
  // gives index 2, which holds kScanC.
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return kLetters[s - SDL_SCANCODE_A];
  // SDL numbers 0 after 9, as the PC's digit row does, so one offset covers all ten keys: 1 gives
  // kScan1 and 0 gives kScan1 + 9.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) return uint16_t(kScan1 + (s - SDL_SCANCODE_1));
  // The run stops at F10 because the set-1 codes of F11 and F12 do not follow on from it; the
  // switch handles those two.
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) return uint16_t(kScanF1 + (s - SDL_SCANCODE_F1));
  switch (s) {
    case SDL_SCANCODE_RETURN: return kScanEnter;
    case SDL_SCANCODE_ESCAPE: return kScanEscape;
    case SDL_SCANCODE_BACKSPACE: return kScanBackspace;
    case SDL_SCANCODE_TAB: return kScanTab;
    case SDL_SCANCODE_SPACE: return kScanSpace;
    case SDL_SCANCODE_MINUS: return kScanMinus;
    case SDL_SCANCODE_EQUALS: return kScanEquals;
    case SDL_SCANCODE_LEFTBRACKET: return kScanLeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return kScanRightBracket;
    case SDL_SCANCODE_BACKSLASH: return kScanBackslash;
    // Shares its code with the Backslash key, so the two cannot be told apart after translation.
    case SDL_SCANCODE_NONUSHASH: return kScanBackslash;
    case SDL_SCANCODE_SEMICOLON: return kScanSemicolon;
    case SDL_SCANCODE_APOSTROPHE: return kScanApostrophe;
    case SDL_SCANCODE_GRAVE: return kScanGrave;
    case SDL_SCANCODE_COMMA: return kScanComma;
    case SDL_SCANCODE_PERIOD: return kScanPeriod;
    case SDL_SCANCODE_SLASH: return kScanSlash;
    case SDL_SCANCODE_CAPSLOCK: return kScanCapsLock;
    case SDL_SCANCODE_F11: return kScanF11;
    case SDL_SCANCODE_F12: return kScanF12;
    case SDL_SCANCODE_SCROLLLOCK: return kScanScrollLock;
    case SDL_SCANCODE_NONUSBACKSLASH: return kScanNonUsBackslash;
    case SDL_SCANCODE_NUMLOCKCLEAR: return kScanNumLock;
    case SDL_SCANCODE_KP_MULTIPLY: return kScanKeypadMultiply;
    case SDL_SCANCODE_KP_MINUS: return kScanKeypadMinus;
    case SDL_SCANCODE_KP_PLUS: return kScanKeypadPlus;
    case SDL_SCANCODE_KP_7: return kScanKeypad7;
    case SDL_SCANCODE_KP_8: return kScanKeypad8;
    case SDL_SCANCODE_KP_9: return kScanKeypad9;
    case SDL_SCANCODE_KP_4: return kScanKeypad4;
    case SDL_SCANCODE_KP_5: return kScanKeypad5;
    case SDL_SCANCODE_KP_6: return kScanKeypad6;
    case SDL_SCANCODE_KP_1: return kScanKeypad1;
    case SDL_SCANCODE_KP_2: return kScanKeypad2;
    case SDL_SCANCODE_KP_3: return kScanKeypad3;
    case SDL_SCANCODE_KP_0: return kScanKeypad0;
    case SDL_SCANCODE_KP_PERIOD: return kScanKeypadPeriod;
    case SDL_SCANCODE_LCTRL: return kScanLeftCtrl;
    case SDL_SCANCODE_LSHIFT: return kScanLeftShift;
    case SDL_SCANCODE_LALT: return kScanLeftAlt;
    case SDL_SCANCODE_RSHIFT: return kScanRightShift;
    // From here on the prefix in the high byte matters: without it keypad Enter would read as the
    // main Enter (both 0x1C), and Up as keypad 8 (both 0x48).
    case SDL_SCANCODE_KP_ENTER: return kExtended | kScanKeypadEnter;
    case SDL_SCANCODE_RCTRL: return kExtended | kScanRightCtrl;
    case SDL_SCANCODE_KP_DIVIDE: return kExtended | kScanKeypadDivide;
    case SDL_SCANCODE_RALT: return kExtended | kScanRightAlt;
    case SDL_SCANCODE_HOME: return kExtended | kScanHome;
    case SDL_SCANCODE_UP: return kExtended | kScanUp;
    case SDL_SCANCODE_PAGEUP: return kExtended | kScanPageUp;
    case SDL_SCANCODE_LEFT: return kExtended | kScanLeft;
    case SDL_SCANCODE_RIGHT: return kExtended | kScanRight;
    case SDL_SCANCODE_END: return kExtended | kScanEnd;
    case SDL_SCANCODE_DOWN: return kExtended | kScanDown;
    case SDL_SCANCODE_PAGEDOWN: return kExtended | kScanPageDown;
    case SDL_SCANCODE_INSERT: return kExtended | kScanInsert;
    case SDL_SCANCODE_DELETE: return kExtended | kScanDelete;
    case SDL_SCANCODE_LGUI: return kExtended | kScanLeftGui;
    case SDL_SCANCODE_RGUI: return kExtended | kScanRightGui;
    case SDL_SCANCODE_APPLICATION: return kExtended | kScanMenu;
    default: return 0;
  }
}

}  // namespace dustup::platform
