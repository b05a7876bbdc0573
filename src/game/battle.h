#pragma once
// What runs at the start of each demonstration or battle, and once before the frame loop:
// the sky behind the terrain, the tanks of a new battle on free ground, and each side's
// controller.
#include <array>
#include <cstdint>

#include "game/bindings.h"
#include "graphics/color.h"

namespace dustup {

class tPage;

// A dusk gradient around a centre far below the page, with stars in the upper rows.
void PaintSky(tPage& page);
// Who plays a battle: one player against the computer, or two, each on a key set.
struct tPlayers {
  int32_t count = 1;
  std::array<tKeySet, kMostPlayers> keys{defaultKeySet(1), defaultKeySet(2)};
};

// Both place tanks 0, 1, 2 (team 0, left) and 5, 6, 7 (team 1, right) and give controller 1
// tank 0 and controller 2 tank 5: the demonstration lets the computer play both sides with a
// tank at 5, the battle gives player 1 the helicopter at 5 and the tank at 0 to the computer or,
// with two players, to player 2.
void DemonstrationSetUp();
void BattleSetUp(const tPlayers& players = {});
// The set-up of a mode on a fresh terrain: the title's demonstration on ground lowered by 16
// rows, or a battle.
void StartDemonstration();
void StartBattle(const tPlayers& players = {});
// A place for a new tank on side 1 (left) or 2 (right), away from the live tanks when the side
// has room, 5 pixels above the ground.
tPoint SpawnPosition(int32_t side);

}  // namespace dustup
