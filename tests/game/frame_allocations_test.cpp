// A warm frame takes nothing from the heap: the title's demonstration, and a battle with the
// port's overlay, run through the program's own frame loop and game parts while every call of
// operator new is counted, frame by frame. Only a frame that grows a pool or adds a log line
// (whose text the history keeps) may allocate.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "foundation/debug.h"
#include "game/game.h"
#include "game/game_frame.h"
#include "game/headless_game_fixture.h"
#include "game/overlay.h"
#include "game/game_mode.h"
#include "gui/gui.h"
#include "platform/random.h"

namespace {
std::atomic<int64_t> allocations{0};

void* counted(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Every form that pairs with malloc and free, so that a sanitizer sees one kind of allocation.
// GCC takes the malloc/free pair of a replacement for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace dustup {
namespace {

constexpr int64_t kWarmFrames = 600;     // the fade in, the first shots and labels, the timers
constexpr int64_t kCountedFrames = 600;

// Each counted frame's allocations, and whether it grew a pool or logged.
class tCountingParts : public tGameFrameParts {
 public:
  using tGameFrameParts::tGameFrameParts;
  struct tFrame {
    int64_t frame, allocations;
    bool excused;  // a pool grew or a line was logged
  };
  std::vector<tFrame> frames;

  void idle() override {}
  void frameDone(int64_t frame) override {
    const int64_t now = allocations.load();
    const size_t logged = logHistory().size();
    const int32_t pooled = World().particles->Count() + World().projectiles->Count() + World().tanks->Count();
    if (frame >= kWarmFrames)
      frames.push_back(tFrame{frame, now - lastAllocations, logged != lastLogged || pooled != lastPooled});
    // The record itself is reserved before the run: what it takes now is not the frame's.
    lastAllocations = allocations.load();
    lastLogged = logged;
    lastPooled = pooled;
  }

 private:
  int64_t lastAllocations = 0;
  size_t lastLogged = 0;
  int32_t lastPooled = 0;
};

struct tCase {
  const char* name;
  uint8_t mode;
  bool overlay;
};

void PrintTo(const tCase& c, std::ostream* os) { *os << c.name; }

class FrameAllocations : public ::testing::TestWithParam<tCase> {
 protected:
  void SetUp() override {
    // As the game sets them: the labels draw their text every frame.
    guiSwitches().bilinearFiltering = false;
    guiSwitches().cachePages = false;
    StartHeadlessGame();
    playMusic("res\\dance1.a96", 256);
  }
  void TearDown() override { StopHeadlessGame(); }
};

TEST_P(FrameAllocations, AWarmFrameAllocatesNothing) {
  const tCase& c = GetParam();
  platform::seedRandom(1);
  resetRandomByte();
  const tOverlaySettings settings;
  tCountingParts parts(c.overlay ? &settings : nullptr);
  parts.frames.reserve(size_t(kCountedFrames));
  tHeadlessLoop run(parts);
  run.state.mode = run.state.nextMode = c.mode;
  run.runTo(kWarmFrames + kCountedFrames);
  ASSERT_EQ(parts.frames.size(), size_t(kCountedFrames));
  int64_t excused = 0, allocating = 0;
  std::string first;  // the first few frames that allocated, and how often
  for (const tCountingParts::tFrame& f : parts.frames) {
    if (f.excused) {
      excused++;
    } else if (f.allocations != 0 && allocating++ < 5) {
      first += " frame " + std::to_string(f.frame) + ": " + std::to_string(f.allocations);
    }
  }
  EXPECT_EQ(allocating, 0) << "frames that allocated;" << first;
  // Most frames neither grow a pool nor log: the check above saw them.
  EXPECT_LT(excused, kCountedFrames / 10);
}

INSTANTIATE_TEST_SUITE_P(Modes, FrameAllocations,
                         ::testing::Values(tCase{"TitleDemonstration", gmTitle, false},
                                           tCase{"BattleWithOverlay", gmBattle, true}),
                         [](const ::testing::TestParamInfo<tCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dustup
