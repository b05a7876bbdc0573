#pragma once
// The keys and pad buttons of the game, in one table: for each action, whose it is (player 1,
// player 2, or everyone's), its default key and its pad button. The controllers take their keys
// from it, and the key table on F1, the manual page and the README's key list are written from it.
// The players' keys can be changed (the settings file); the shared keys cannot.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/backend.h"

namespace dustup {

constexpr int32_t kMostPlayers = 2;

// A player's actions, in the order the controller tests them: of a pair, the later one wins.
enum tAction : uint8_t {
  acFire, acLeft, acRight, acUp, acDown, acWeaponNext, acWeaponPrevious, acNextTank,
  // Everyone's keys.
  acFlatShot, acPause, acMute, acVolumeDown, acVolumeUp, acHelp, acFullscreen, acPicture, acLeave, acLeaveYes, acQuit,
};
constexpr int32_t kPlayerActions = acNextTank + 1;

struct tBinding {
  tAction action;
  int32_t player;           // 1 or 2; 0: everyone's
  uint16_t key;             // the default key, a set-1 code (kExtended | kScanLeft); 0: the window's own
  platform::tPadButton pad; // pbNone: no button
  const char* name;         // the action's name in the settings file ("fire")
  const char* help;         // what it does, for the key tables
};

const std::vector<tBinding>& bindingTable();

// The keys of one player, by action.
struct tKeySet {
  std::array<uint16_t, kPlayerActions> keys{};
  // Presses shorter than a frame count for the edge-triggered actions (weapon, next tank); off in
  // the classic game, which reads held keys only.
  bool latchTaps = true;
};

// The table's default keys of player 1 or 2.
tKeySet defaultKeySet(int32_t player);
// The default key of one of everyone's actions.
uint16_t sharedKey(tAction action);

// A key's name as the key tables, the scripts and the settings file write it ("Space", "Left",
// "LeftCtrl", "[").
std::string keyName(uint16_t code);
// What a pad button is called in the key tables ("A", "Start").
const char* padButtonName(platform::tPadButton button);

// The pads' plan for the backend: which pad drives whom, and the keys each pad's buttons hold.
platform::tPadPlan padPlan(int32_t players, const std::array<tKeySet, kMostPlayers>& keys);

// One line of a key table: the action's help, the keys of players 1 and 2 (or the shared key), and
// the pad's button; empty where there is none.
struct tKeyRow {
  std::string help;
  std::string player1, player2;  // both filled for a player's action; player1 alone for a shared key
  std::string pad;
};
// The rows of the key tables, players' actions first, from the given keys.
std::vector<tKeyRow> keyRows(const std::array<tKeySet, kMostPlayers>& keys);

}  // namespace dustup
