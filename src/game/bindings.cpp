#include "game/bindings.h"

#include "platform/pc/scan_codes.h"

namespace dustup {

using namespace platform;

// Player 2's keys lie on the left half of the keyboard, away from player 1's arrows. Flying and
// aiming hold W A S D with fire on Left Ctrl: the modifiers have lines of their own in keyboard
// matrices, so Ctrl goes down with any two of W A S D held, and W A S D are the keys makers keep
// free of ghosting among themselves. The weapons (Q, E) and the next tank (R) sit on the row above
// and are tapped, not held.
const std::vector<tBinding>& bindingTable() {
  static const std::vector<tBinding> table = {
      {acFire, 1, kScanSpace, pbSouth, "fire", "fire"},
      {acLeft, 1, kExtended | kScanLeft, pbLeft, "left", "fly left, barrel left"},
      {acRight, 1, kExtended | kScanRight, pbRight, "right", "fly right, barrel right"},
      {acUp, 1, kExtended | kScanUp, pbUp, "up", "climb, more power"},
      {acDown, 1, kExtended | kScanDown, pbDown, "down", "sink, less power"},
      {acWeaponNext, 1, kScanLeftBracket, pbLeftShoulder, "next_weapon", "next weapon"},
      {acWeaponPrevious, 1, kScanRightBracket, pbRightShoulder, "previous_weapon", "previous weapon"},
      {acNextTank, 1, kScanN, pbWest, "next_tank", "your team's next tank"},
      {acFire, 2, kScanLeftCtrl, pbSouth, "fire", "fire"},
      {acLeft, 2, kScanA, pbLeft, "left", "fly left, barrel left"},
      {acRight, 2, kScanD, pbRight, "right", "fly right, barrel right"},
      {acUp, 2, kScanW, pbUp, "up", "climb, more power"},
      {acDown, 2, kScanS, pbDown, "down", "sink, less power"},
      {acWeaponNext, 2, kScanQ, pbLeftShoulder, "next_weapon", "next weapon"},
      {acWeaponPrevious, 2, kScanE, pbRightShoulder, "previous_weapon", "previous weapon"},
      {acNextTank, 2, kScanR, pbWest, "next_tank", "your team's next tank"},
      {acFlatShot, 0, kScanX, pbEast, "flat_shot", "the computer's flat shot (held)"},
      {acPause, 0, kScanP, pbStart, "pause", "pause"},
      {acMute, 0, kScanM, pbNone, "mute", "sound off and on"},
      {acVolumeDown, 0, kScanMinus, pbNone, "volume_down", "volume down"},
      {acVolumeUp, 0, kScanEquals, pbNone, "volume_up", "volume up"},
      {acHelp, 0, kScanF1, pbNone, "help", "this key table"},
      {acFullscreen, 0, 0, pbNone, "fullscreen", "fullscreen"},
      {acPicture, 0, 0, pbNone, "picture", "a PNG picture"},
      {acLeave, 0, kScanEscape, pbStartHeld, "leave", "leave the match; at the title, quit"},
      {acLeaveYes, 0, kScanY, pbNorth, "leave_yes", "yes, leave the match"},
      {acQuit, 0, kScanF12, pbNone, "quit", "quit at once"},
  };
  return table;
}

tKeySet defaultKeySet(int32_t player) {
  tKeySet set;
  for (const tBinding& b : bindingTable())
    if (b.player == player) set.keys[b.action] = b.key;
  return set;
}

uint16_t sharedKey(tAction action) {
  for (const tBinding& b : bindingTable())
    if (b.player == 0 && b.action == action) return b.key;
  return 0;
}

std::string keyName(uint16_t code) { return std::string(scanCodeName(code)); }

const char* padButtonName(tPadButton button) {
  switch (button) {
    case pbUp: return "Up";
    case pbDown: return "Down";
    case pbLeft: return "Left";
    case pbRight: return "Right";
    case pbSouth: return "A";
    case pbEast: return "B";
    case pbWest: return "X";
    case pbNorth: return "Y";
    case pbLeftShoulder: return "LB";
    case pbRightShoulder: return "RB";
    case pbStart: return "Start";
    case pbStartHeld: return "Start held";
    default: return "";
  }
}

tPadPlan padPlan(int32_t players, const std::array<tKeySet, kMostPlayers>& keys) {
  tPadPlan plan;
  plan.players = players;
  for (const tBinding& b : bindingTable()) {
    if (b.pad == pbNone) continue;
    for (int32_t p = 0; p < kMostPlayers; p++) {
      if (b.player == 0) plan.keys[size_t(p)][b.pad] = b.key;
      else if (b.player == p + 1) plan.keys[size_t(p)][b.pad] = keys[size_t(p)].keys[b.action];
    }
  }
  return plan;
}

std::vector<tKeyRow> keyRows(const std::array<tKeySet, kMostPlayers>& keys) {
  std::vector<tKeyRow> rows;
  for (const tBinding& b : bindingTable()) {
    if (b.player == 2) continue;  // on player 1's row
    tKeyRow row;
    row.help = b.help;
    row.pad = padButtonName(b.pad);
    if (b.player == 1) {
      row.player1 = keyName(keys[0].keys[b.action]);
      row.player2 = keyName(keys[1].keys[b.action]);
    } else if (b.action == acFullscreen) {
      row.player1 = "Alt+Enter, F11";
    } else if (b.action == acPicture) {
      row.player1 = "PrintScreen";
    } else {
      row.player1 = keyName(b.key);
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace dustup
