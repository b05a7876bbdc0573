#include "game/bindings.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/pc/scan_codes.h"

namespace dustup {
namespace {

// Keys the game reads for something else: the debug keys of a battle and the title's choice.
bool takenElsewhere(uint8_t s) {
  for (uint8_t k : {kScan1, kScan2, kScan3, kScan4, kScan8, kScan9, kScanB, kScanG, kScanF4, kScanF5})
    if (s == k) return true;
  return false;
}

TEST(Bindings, EveryKeyOfTheTableDoesOneThingAndNoneIsADebugKey) {
  std::set<uint8_t> seen;
  for (const tBinding& b : bindingTable()) {
    if (b.key == 0) continue;  // the window's own
    const uint8_t low = uint8_t(b.key);  // what the held-key table sees
    EXPECT_TRUE(seen.insert(low).second) << keyName(b.key) << " is bound twice";
    EXPECT_FALSE(takenElsewhere(low)) << keyName(b.key);
    EXPECT_FALSE(keyName(b.key).empty()) << b.name;
    uint16_t back = 0;
    EXPECT_TRUE(platform::scanCodeByName(keyName(b.key), back) && back == b.key) << keyName(b.key);
  }
  // Player 1 keeps the design's keys, in the order the controller tests them.
  const tKeySet one = defaultKeySet(1);
  const std::array<uint16_t, kPlayerActions> design = {kScanSpace, kExtended | kScanLeft, kExtended | kScanRight,
                                                        kExtended | kScanUp, kExtended | kScanDown, kScanLeftBracket,
                                                        kScanRightBracket, kScanN};
  EXPECT_EQ(one.keys, design);
  EXPECT_EQ(sharedKey(acFlatShot), kScanX);
}

TEST(Bindings, PadPlanGivesEachPlayersPadItsKeysAndTheSharedButtons) {
  tKeySet two = defaultKeySet(2);
  two.keys[acFire] = kScanTab;  // changed in the settings: the pad follows
  const platform::tPadPlan plan = padPlan(2, {defaultKeySet(1), two});
  EXPECT_EQ(plan.keys[0][platform::pbSouth], kScanSpace);
  EXPECT_EQ(plan.keys[1][platform::pbSouth], kScanTab);
  EXPECT_EQ(plan.keys[1][platform::pbLeft], kScanA);
  EXPECT_EQ(plan.keys[0][platform::pbLeft], kExtended | kScanLeft);
  for (const auto& keys : plan.keys) {
    EXPECT_EQ(keys[platform::pbEast], kScanX);
    EXPECT_EQ(keys[platform::pbStart], kScanP);
    EXPECT_EQ(keys[platform::pbStartHeld], kScanEscape);
    EXPECT_EQ(keys[platform::pbNorth], kScanY) << "the pad answers the question to leave";
  }
  // Who each pad drives: order plugged in, of how many.
  struct tCase {
    int32_t players, order, pads, player;
  };
  for (const tCase& c : {tCase{1, 0, 1, 0}, tCase{1, 1, 2, 0}, tCase{2, 0, 1, 1}, tCase{2, 0, 2, 0}, tCase{2, 1, 2, 1},
                         tCase{2, 2, 3, 1}}) {
    platform::tPadPlan p;
    p.players = c.players;
    EXPECT_EQ(platform::padPlayer(p, c.order, c.pads), c.player) << c.players << " players, pad " << c.order << " of " << c.pads;
  }
}

}  // namespace
}  // namespace dustup
