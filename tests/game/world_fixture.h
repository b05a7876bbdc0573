#pragma once
// A fresh world per test: empty terrain, the warm particle pool, ten free tanks.
#include <gtest/gtest.h>

#include <vector>

#include "game/game.h"
#include "game/terrain.h"
#include "foundation/utils.h"
#include "platform/random.h"

namespace dustup {

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seeded, so that a failure repeats; the tests do not depend on the particular values.
    platform::seedRandom(20261221);
    resetRandomByte();
    initGame();
    Terrain().Clear();
    // The warm particles start out dying; one pass turns them into free slots.
    World().particles->Update(0);
  }
  void TearDown() override { closeGame(); }

  static int32_t liveCount(const tGameObjectList& list) {
    int32_t n = 0;
    for (int32_t i = 0; i < list.Count(); i++) n += list.Get(i)->IsAlive() ? 1 : 0;
    return n;
  }
  static std::vector<tParticle*> liveParticles() {
    std::vector<tParticle*> out;
    const tGameObjectList& list = *World().particles;
    for (int32_t i = 0; i < list.Count(); i++)
      if (list.Get(i)->IsAlive()) out.push_back(static_cast<tParticle*>(list.Get(i)));
    return out;
  }
  // Fills the rectangle x0..x1, y0..y1 (inclusive) with one cell value.
  static void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, tCell c) {
    for (int32_t y = y0; y <= y1; y++)
      for (int32_t x = x0; x <= x1; x++) Terrain().SetCell(x, y, c);
  }
  // Runs exactly one simulation step of the whole terrain.
  static void step() { Terrain().Update(1.0f / 30.0f); }
  // Starts the byte generator where its next draws are `bytes`; a negative entry takes any byte.
  static void scriptRandomBytes(const std::vector<int32_t>& bytes) {
    for (uint64_t state = 1;; state++) {
      platform::detail::tSplitMix sequence{state};
      uint32_t carry = 97;
      bool matches = true;
      for (int32_t b : bytes) {
        const uint8_t drawn = detail::mixRandomByte(sequence.next(), carry);
        if (b >= 0 && drawn != b) {
          matches = false;
          break;
        }
      }
      if (!matches) continue;
      platform::detail::counterSeeded = true;
      platform::detail::counterSequence = platform::detail::tSplitMix{state};
      detail::randomCarry = 97;
      return;
    }
  }
};

}  // namespace dustup
