// Game speed and soak, headless with a fixed seed:
// - the frame that resolves a Mini Nuke impact, on a generated terrain and on a grid full of soil,
//   and with the random bytes as in play;
// - one terrain step and redraw with every block awake;
// - an idle frame with the particle pool at 2,048 and at 16,000 objects;
// - the title's frames against a battle's of the same world (two computer players on the same
//   seed) and against a battle nobody plays, through the program's frame loop;
// - a battle's frames with the port's overlay against the classic picture, and the overlay's
//   allocations, each round from a fresh world and seed;
// - a battle of two players against one of a player and the computer, both players holding keys;
// - the frames of a 60-second title demonstration through the program's own frame loop and
//   game parts (unpaced): whole-frame mean, 99th percentile and worst, and the mean of every
//   phase timer; each run starts from a fresh world, screen and seed, so every repetition plays
//   the same battles;
// - a soak of 30 minutes of game time (108,000 frames) of demonstrations: heap allocations per
//   frame and resident memory, once the pools are warm.
// Every figure comes with the copy of one 320 x 240 frame into another as a reference measured in
// the same run (the *_per_ref counters are ratios to it).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "audio/mixer.h"
#include "foundation/debug.h"
#include "foundation/modules.h"
#include "foundation/timer.h"
#include "foundation/utils.h"
#include "game/battle.h"
#include "game/backend_setup.h"
#include "game/game.h"
#include "game/game_frame.h"
#include "game/frame_loop.h"
#include "game/program_modules.h"
#include "game/resources.h"
#include "game/tank.h"
#include "game/video_setup.h"
#include "game/weapon.h"
#include "graphics/graph32.h"
#include "graphics/screen.h"
#include "gui/gui.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "platform/pc/keyboard_controller.h"
#include "platform/random.h"

namespace {
std::atomic<int64_t> allocations{0};
std::atomic<int64_t> liveBytes{0};
}

// Every allocation is counted; GCC takes the malloc/free pair of a replacement for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) {
    liveBytes.fetch_add(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (p) liveBytes.fetch_sub(int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace dustup {
namespace {

constexpr float kFrameTime = 0.0166667f;

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Resident set size in KiB.
int64_t residentKiB() {
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * 4;
}

// The reference: one 320 x 240 frame copied into another.
double referenceFrameCopySeconds() {
  static double seconds = [] {
    tPage a(320, 240), b(320, 240);
    tView v = MakeView(b, dmCopy);
    const int n = 2000;
    double t0 = nowSeconds();
    for (int i = 0; i < n; i++) {
      a.pixels[i % (320 * 240)].r = uint8_t(i);
      v.DrawPage(a, tPoint{0, 0});
      benchmark::DoNotOptimize(b.pixels[i % 7]);
    }
    return (nowSeconds() - t0) / n;
  }();
  return seconds;
}

// The program's start-up without its frame loop: every module in order, the headless backend,
// the user interface's switches as the game sets them, the keyboard, the resources, the video
// mode, the music and the mouse; once per process.
struct tGameSetUp {
  tGameSetUp() {
    std::filesystem::current_path(DUSTUP_BINARY_DIR);
    platform::seedRandom(1);
    startModules(programModules());
    setScreenLogLevel(llWarning);  // the log file keeps the notes; the console shows the figures
    tBackendOptions backend;
    backend.headless = true;
    StartBackend(backend);
    // The game's labels draw their text every frame, uncached.
    guiSwitches().bilinearFiltering = false;
    guiSwitches().cachePages = false;
    SetKeyboardChain(false);
    InitKeyboard();
    LoadResources();
    SetUpVideo();
    playMusic("res\\dance1.a96", 256);
    InitMouse();
  }
};

void ensureGame() { static tGameSetUp setUp; }

tView gameView() {
  tView v = GetScreen()->CanvasView();
  v.origin = tPoint{32, 0};
  return v;
}

void drawTerrain() {
  tView v = GetScreen()->BackgroundView();
  v.origin = tPoint{32, 0};
  Terrain().Draw(v, false);
}

// A world as the game module makes it at start-up, a screen as the video set-up leaves it, and
// both random generators started at the seed: a run that starts here does the same work whatever
// ran before it in the process (the pools, the tanks, projectiles still in flight, the world's
// step and the screen's cells are all new). Call it before making the frame parts, which paint
// the sky from the byte generator.
void freshWorld(uint64_t seed) {
  ensureGame();
  tScreen& screen = *GetScreen();
  screen.Setup(screen.CanvasWidth(), screen.CanvasHeight(), false);
  closeGame();
  platform::seedRandom(seed);
  resetRandomByte();
  initGame();
  initTanks();
}

// The game's own frame parts, unpaced, recording every frame's timers.
class tBenchParts : public tGameFrameParts {
 public:
  // The classic picture unless overlay settings are given.
  explicit tBenchParts(const tOverlaySettings* overlay = nullptr) : tGameFrameParts(overlay) {}
  std::vector<double> frameSeconds;
  // Each phase's seconds, summed over the frames in which it ran.
  std::map<std::string, double> phaseTotals;
  int32_t setUps = 0;
  int64_t cellsRestored = 0, cellsSent = 0, runsRestored = 0, runsSent = 0;

  void setUpTitle() override {
    tGameFrameParts::setUpTitle();
    setUps++;
  }
  void idle() override {}
  // The parts the frame loop does not time itself.
  void fillMusic() override {
    tTimed t("music");
    tGameFrameParts::fillMusic();
  }
  void drawScanLines() override {
    tTimed t("scanLines");
    tGameFrameParts::drawScanLines();
  }
  void drawFade(float f) override {
    tTimed t("fade");
    tGameFrameParts::drawFade(f);
  }
  void frameDone(int64_t) override {
    frameSeconds.push_back(findTimer("main")->last);
    cellsRestored += GetScreen()->cellsRestored;
    cellsSent += GetScreen()->cellsSent;
    runsRestored += GetScreen()->runsRestored;
    runsSent += GetScreen()->runsSent;
    // A timer's total grows only in the frames its phase runs (its `last` would repeat the
    // phase's last run in every frame after it).
    for (const char* name : {"update", "updateTerrain", "guiUpdate", "controller", "clear", "draw", "drawTerrain",
                             "guiDraw", "flip", "music", "scanLines", "fade"}) {
      const double total = findTimer(name)->total;
      auto [seen, added] = totalsSeen.try_emplace(name, total);
      if (!added) phaseTotals[name] += total - seen->second;
      seen->second = total;
    }
  }

 private:
  std::map<std::string, double> totalsSeen;
};

// A battle between two computer players on the demonstration's ground: the world of the title's
// demonstration, frame for frame on the same seed, with the battle's picture (its panels, no
// scan lines or title labels).
class tComputerBattleParts : public tBenchParts {
 public:
  void setUpBattle() override {
    StartDemonstration();
    const tUserInterface& gui = ui();
    gui.hud1->visible = gui.hud2->visible = true;
    gui.titleLabel->visible = gui.versionLabel->visible = false;
    gui.hud1->controller = World().controller1.get();
    gui.hud2->controller = World().controller2.get();
    setUps++;
  }
};

struct tRun {
  std::unique_ptr<tBenchParts> parts;
  int64_t allocationsPerFrameTimes1000 = 0;
  int64_t heapAtWarm = 0, heapAtHalf = 0, heapAtEnd = 0;
  int64_t residentAtWarm = 0, residentAtHalf = 0, residentAtEnd = 0;
  int32_t particlesAtHalf = 0;
  size_t logAtWarm = 0, logAtEnd = 0;
};

void runDemonstration(tRun& run, int64_t frames, int64_t warmUp) {
  freshWorld(1);
  run.parts = std::make_unique<tBenchParts>();
  tOptions options;
  options.fixedDt = kFrameTime;
  options.frames = frames;
  options.headless = true;
  run.parts->frameSeconds.reserve(size_t(frames));  // the record itself must not grow during the run
  tGlobalState state;
  tFrameLoop loop(state, *run.parts, options);
  loop.begin();
  // Warm up first so that the pools have grown before anything is counted.
  options.frames = warmUp;
  loop.run();
  run.residentAtWarm = residentKiB();
  run.heapAtWarm = liveBytes.load();
  run.logAtWarm = logHistory().size();
  const int64_t before = allocations.load();
  state.mode = gmTitle;  // the demonstration goes on where the warm-up stopped
  options.frames = warmUp + (frames - warmUp) / 2;
  loop.run();
  run.residentAtHalf = residentKiB();
  run.heapAtHalf = liveBytes.load();
  run.particlesAtHalf = World().particles->Count();
  state.mode = gmTitle;
  options.frames = frames;
  loop.run();
  run.residentAtEnd = residentKiB();
  run.heapAtEnd = liveBytes.load();
  run.logAtEnd = logHistory().size();
  const int64_t counted = frames - warmUp;
  run.allocationsPerFrameTimes1000 = counted > 0 ? (allocations.load() - before) * 1000 / counted : 0;
}

// Impacts of blasts and nukes and dying tanks write one log line each: those logged since the
// history held `from` entries.
int64_t explosionsSince(size_t from) {
  const tLogHistory& log = logHistory();
  int64_t n = 0;
  for (size_t i = std::max(from, log.first()); i < log.size(); i++)
    n += log[i].message.rfind("Explosion took", 0) == 0 ? 1 : 0;
  return n;
}

// Every cell of the terrain, row by row.
std::vector<tCell> terrainCells() {
  std::vector<tCell> cells;
  cells.reserve(size_t(kTerrainSize) * kTerrainSize);
  for (int32_t y = 0; y < kTerrainSize; y++)
    for (int32_t x = 0; x < kTerrainSize; x++) cells.push_back(Terrain().CellAt(x, y));
  return cells;
}

// Where every tank in play stands, how it aims and how hurt it is.
std::vector<float> tankStates() {
  std::vector<float> states;
  for (int32_t i = 0; i < World().tanks->Count(); i++) {
    const auto* tank = static_cast<const tTank*>(World().tanks->Get(i));
    if (tank->IsAlive())
      states.insert(states.end(), {tank->position.x, tank->position.y, tank->aimAngle, tank->power, tank->health});
  }
  return states;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - 1)];
}

void BM_ReferenceFrameCopy(benchmark::State& state) {
  tPage a(320, 240), b(320, 240);
  tView v = MakeView(b, dmCopy);
  for (auto _ : state) {
    v.DrawPage(a, tPoint{0, 0});
    benchmark::DoNotOptimize(b.pixels[0]);
  }
}
BENCHMARK(BM_ReferenceFrameCopy);

// One frame in which a Mini Nuke lands in the middle of the world, with the frame's world work.
// With `played` the random bytes come from the processor's counter as in play, not from the
// seeded sequence of repeatable runs: an impact draws some 20,000 of them.
void BM_MiniNukeFrame(benchmark::State& state) {
  ensureGame();
  const bool filled = state.range(0) == 1;
  // The same impacts in every repetition, whichever benchmarks ran before.
  platform::seedRandom(1);
  resetRandomByte();
  if (state.range(1) == 1) platform::unseedCounterBits();
  double total = 0, fireball = 0;
  double phases[6] = {};  // impact, update, terrain step, draw, terrain draw, clear and flip
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t i = 0; i < kTankCount; i++) World().tanks->Get(i)->status = osFree;
    // Recycle every particle and projectile of the last round (only those in play: a free one
    // is already on its stack).
    for (tGameObjectList* pool : {static_cast<tGameObjectList*>(World().particles.get()), World().projectiles.get()}) {
      for (int32_t k = 0; k < pool->Count(); k++)
        if (pool->Get(k)->IsAlive()) pool->Get(k)->Kill();
      pool->Update(0);
    }
    if (filled) {
      for (int32_t y = 0; y < kTerrainSize; y++)
        for (int32_t x = 0; x < kTerrainSize; x++) Terrain().SetCell(x, y, makeCell(mtSoil, 220));
    } else {
      Terrain().Generate(0);
    }
    drawTerrain();
    GetScreen()->Clear();
    GetScreen()->Flip();
    const int32_t x = 128, y = filled ? 128 : 255 - Terrain().ColumnTop(128);
    tProjectile* nuke = NewProjectile();
    nuke->SetWeapon(weaponSpec(wtMiniNuke));
    nuke->position = vec2(float(x), float(y));
    state.ResumeTiming();
    const double t0 = nowSeconds();
    GetScreen()->Clear();
    const double t1 = nowSeconds();
    nuke->Impact(nullptr);
    const double t2 = nowSeconds();
    UpdateWorld(kFrameTime);
    const double t3 = nowSeconds();
    Terrain().Update(kFrameTime);
    const double t4 = nowSeconds();
    DrawWorld(gameView());
    const double t5 = nowSeconds();
    drawTerrain();
    const double t6 = nowSeconds();
    GetScreen()->Flip();
    const double t7 = nowSeconds();
    total += t7 - t0;
    fireball += findTimer("explosion")->last;
    phases[0] += t2 - t1;
    phases[1] += t3 - t2;
    phases[2] += t4 - t3;
    phases[3] += t5 - t4;
    phases[4] += t6 - t5;
    phases[5] += (t1 - t0) + (t7 - t6);
  }
  const double perFrame = total / double(state.iterations());
  state.counters["frame_ms"] = perFrame * 1000;
  state.counters["frame_per_ref"] = perFrame / referenceFrameCopySeconds();
  // Each part's share of the frame.
  const char* names[6] = {"impact", "update", "terrain_step", "draw", "draw_terrain", "clear_flip"};
  for (int32_t k = 0; k < 6; k++) state.counters[std::string(names[k]) + "_pct"] = 100 * phases[k] / total;
  // The part of the impact that makes the fireball's particles.
  state.counters["fireball_pct"] = 100 * fireball / total;
  int32_t live = 0;
  for (int32_t k = 0; k < World().particles->Count(); k++) live += World().particles->Get(k)->IsAlive() ? 1 : 0;
  state.counters["particles"] = live;
  platform::seedRandom(1);
}
BENCHMARK(BM_MiniNukeFrame)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->ArgNames({"full_grid", "played"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The falling-sand step when every block is busy: sand raining into a basin of water, redrawn.
void BM_TerrainStepAllAwake(benchmark::State& state) {
  ensureGame();
  tTerrain& t = Terrain();
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t.Clear();
    for (int32_t y = 8; y < 240; y++)
      for (int32_t x = 0; x < kTerrainSize; x++)
        t.SetCell(x, y, y < 120 ? ((x + y) % 3 ? makeCell(mtSand, 230) : 0) : makeCell(mtWater, 200));
    state.ResumeTiming();
    const double t0 = nowSeconds();
    t.Update(1.0f / 30.0f);  // one step of all 30 x 32 simulated blocks
    drawTerrain();
    total += nowSeconds() - t0;
  }
  const double perStep = total / double(state.iterations());
  state.counters["step_ms"] = perStep * 1000;
  state.counters["step_per_ref"] = perStep / referenceFrameCopySeconds();
}
BENCHMARK(BM_TerrainStepAllAwake)->Unit(benchmark::kMillisecond)->Iterations(50);

// A frame of a settled world with nothing in flight, with the particle pool grown to `range(0)`
// objects, all free: the frame's cost must not grow with the pool.
void BM_IdleFrame(benchmark::State& state) {
  ensureGame();
  for (int32_t i = 0; i < kTankCount; i++) World().tanks->Get(i)->status = osFree;
  auto pool = std::make_unique<tParticleList>(16384);
  for (int64_t i = 0; i < state.range(0); i++) {
    auto p = std::make_unique<tParticle>();
    p->Kill();
    pool->Add(std::move(p));
  }
  pool->Update(0);
  std::swap(World().particles, pool);
  for (tGameObjectList* other : {World().projectiles.get()}) {
    for (int32_t k = 0; k < other->Count(); k++)
      if (other->Get(k)->IsAlive()) other->Get(k)->Kill();
    other->Update(0);
  }
  Terrain().Generate(0);
  for (int i = 0; i < 300; i++) Terrain().Update(kFrameTime);  // let the sand settle
  drawTerrain();
  GetScreen()->Clear();
  GetScreen()->Flip();
  for (auto _ : state) {
    GetScreen()->Clear();
    UpdateWorld(kFrameTime);
    Terrain().Update(kFrameTime);
    DrawWorld(gameView());
    drawTerrain();
    GetScreen()->Flip();
  }
  state.counters["pool"] = double(World().particles->Count());
  std::swap(World().particles, pool);
}
BENCHMARK(BM_IdleFrame)->Arg(2048)->Arg(16000)->ArgNames({"pool"})->Unit(benchmark::kMicrosecond);

// 60 s of one mode through the program's frame loop from a fresh world on seed 1: each frame's
// length, each phase's seconds over the whole run (fades included), what the world did.
constexpr int64_t kModeFrames = 3600;
struct tModeRun {
  std::vector<double> frameSeconds;
  std::map<std::string, double> phaseTotals;
  int64_t explosions = 0;
  int32_t setUps = 0;
  std::vector<tCell> cells;  // the terrain at the end
  // The mean frame, leaving out the mode's first second (the fade in).
  double meanFrame() const {
    double sum = 0;
    for (size_t i = 60; i < frameSeconds.size(); i++) sum += frameSeconds[i];
    return sum / double(frameSeconds.size() - 60);
  }
};

template <class tParts>
tModeRun runMode(uint8_t mode) {
  freshWorld(1);
  tParts parts;
  parts.frameSeconds.reserve(size_t(kModeFrames));
  const size_t logged = logHistory().size();
  tOptions options;
  options.fixedDt = kFrameTime;
  options.headless = true;
  options.frames = kModeFrames;
  tGlobalState globalState;
  tFrameLoop loop(globalState, parts, options);
  loop.begin();
  globalState.mode = globalState.nextMode = mode;  // a battle that ends leads into the next one
  loop.run();
  return tModeRun{parts.frameSeconds, parts.phaseTotals, explosionsSince(logged), parts.setUps, terrainCells()};
}

// The title's frames against a battle's. The title runs its demonstration, two computer players
// fighting; `title_per_battle` compares it with a battle between two computer players on the
// same seed and ground, which plays the very same battles (the explosions and set-ups of both
// are printed, and whether the terrains end the same), so the ratio is what the title's own
// passes cost: the scan lines, its layer, its labels against the battle's panels.
// `title_per_unplayed_battle` compares it with a battle nobody plays (the computer against an
// idle keyboard player, on the battle's ground): less happens in that world, so the ratio also
// holds the demonstration's busier world. The three runs take turns, three rounds; each figure
// is its quickest round (the work is the same every round, so a slower one was disturbed).
void BM_TitleAgainstBattleFrames(benchmark::State& state) {
  for (auto _ : state) {
    tModeRun title, battle, unplayed;
    auto keepQuicker = [](tModeRun& best, tModeRun run) {
      if (best.frameSeconds.empty() || run.meanFrame() < best.meanFrame()) best = std::move(run);
    };
    for (int32_t round = 0; round < 3; round++) {
      keepQuicker(title, runMode<tBenchParts>(gmTitle));
      keepQuicker(battle, runMode<tComputerBattleParts>(gmBattle));
      keepQuicker(unplayed, runMode<tBenchParts>(gmBattle));
    }
    state.counters["title_ms"] = title.meanFrame() * 1000;
    state.counters["battle_ms"] = battle.meanFrame() * 1000;
    state.counters["unplayed_battle_ms"] = unplayed.meanFrame() * 1000;
    state.counters["title_per_battle"] = title.meanFrame() / battle.meanFrame();
    state.counters["title_per_unplayed_battle"] = title.meanFrame() / unplayed.meanFrame();
    state.counters["title_explosions"] = double(title.explosions);
    state.counters["battle_explosions"] = double(battle.explosions);
    state.counters["title_setups"] = title.setUps;
    state.counters["battle_setups"] = battle.setUps;
    state.counters["battle_same_terrain"] = title.cells == battle.cells ? 1 : 0;
    // Where the title and the battle of the same world differ: each phase's mean per frame.
    for (const auto* run : {&title, &battle})
      for (const auto& [name, seconds] : run->phaseTotals)
        state.counters[(run == &title ? "title_" : "battle_") + name + "_ms"] =
            seconds / double(run->frameSeconds.size()) * 1000;
  }
}
BENCHMARK(BM_TitleAgainstBattleFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// A battle through the program's frame loop: 60 frames of set-up and fade-in, then `playing` runs
// and 600 frames are played. Their mean frame time.
double playBattle(tBenchParts& parts, const std::function<void()>& playing) {
  parts.frameSeconds.reserve(700);
  tOptions options;
  options.fixedDt = kFrameTime;
  options.headless = true;
  tGlobalState globalState;
  tFrameLoop loop(globalState, parts, options);
  loop.begin();
  globalState.mode = gmBattle;
  options.frames = 60;
  loop.run();
  playing();
  globalState.mode = gmBattle;
  options.frames = 660;
  loop.run();
  double mean = 0;
  for (size_t i = 60; i < 660; i++) mean += parts.frameSeconds[i] / 600;
  return mean;
}

// 10 s of a battle nobody plays through the program's frame loop, in the classic picture and with
// the port's overlay (health bars, marker, panel texts) in the same run: what the overlay costs,
// and that it allocates nothing once the battle runs. Every round starts from a fresh world on
// seed 1, so the classic and the overlay rounds play the same battle (the explosions of both are
// printed, and whether every round's terrain and tanks end as the first one's). The two take
// turns, three rounds each; the frame figures are each one's quickest round, the allocations its
// most. A fresh world's pools grow with the battle's first shots, in both pictures alike: the
// overlay allocates nothing of its own when its figure equals the classic one.
void BM_OverlayAgainstClassicBattleFrames(benchmark::State& state) {
  for (auto _ : state) {
    double mean[2] = {};
    int64_t allocated[2] = {}, explosions[2] = {};
    // The terrain and the tanks at the end of the first round.
    std::vector<tCell> firstCells;
    std::vector<float> firstTanks;
    bool sameTerrain = true, sameTanks = true;
    for (int32_t round = 0; round < 6; round++) {
      const int32_t withOverlay = round % 2;
      freshWorld(1);
      const size_t logged = logHistory().size();
      const tOverlaySettings settings;
      tBenchParts parts(withOverlay ? &settings : nullptr);
      int64_t before = 0;
      const double meanNow = playBattle(parts, [&] { before = allocations.load(); });
      const int64_t allocatedNow = allocations.load() - before;
      if (round < 2 || meanNow < mean[withOverlay]) mean[withOverlay] = meanNow;
      allocated[withOverlay] = std::max(allocated[withOverlay], allocatedNow);
      explosions[withOverlay] = explosionsSince(logged);
      std::vector<tCell> cellsNow = terrainCells();
      std::vector<float> tanksNow = tankStates();
      if (round == 0) {
        firstCells = std::move(cellsNow);
        firstTanks = std::move(tanksNow);
      } else {
        sameTerrain = sameTerrain && cellsNow == firstCells;
        sameTanks = sameTanks && tanksNow == firstTanks;
      }
    }
    state.counters["classic_ms"] = mean[0] * 1000;
    state.counters["overlay_ms"] = mean[1] * 1000;
    state.counters["overlay_per_classic"] = mean[1] / mean[0];
    state.counters["classic_allocs"] = double(allocated[0]);
    state.counters["overlay_allocs"] = double(allocated[1]);
    state.counters["classic_explosions"] = double(explosions[0]);
    state.counters["overlay_explosions"] = double(explosions[1]);
    state.counters["rounds_same_terrain"] = sameTerrain ? 1 : 0;
    state.counters["rounds_same_tanks"] = sameTanks ? 1 : 0;
    state.counters["tanks_in_play"] = double(firstTanks.size() / 5);
  }
}
BENCHMARK(BM_OverlayAgainstClassicBattleFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// 10 s of a battle of one player against the computer, and of two players, with the port's
// overlay, through the program's frame loop in the same run: what the second human costs (its
// controller, its marker and panel). Both players hold keys the whole time, as players do: player
// 1 climbs in the helicopter and fires (Up, Space), player 2 raises the power and fires (W, Left
// Ctrl); with one player the computer drives player 2's tank and those keys do nothing. The two
// take turns from a fresh world on seed 1, three rounds each; each one's quickest round counts.
void BM_TwoHumansAgainstOneHumanBattleFrames(benchmark::State& state) {
  const uint16_t held[] = {kExtended | kScanUp, kScanSpace, kScanW, kScanLeftCtrl};
  for (auto _ : state) {
    double mean[2] = {}, controller[2] = {};
    int64_t explosions[2] = {};
    for (int32_t round = 0; round < 6; round++) {
      const int32_t two = round % 2;
      freshWorld(1);
      const size_t logged = logHistory().size();
      const tOverlaySettings settings;
      tBenchParts parts(&settings);
      tPlayers players;
      players.count = 1 + two;
      parts.setPlayers(players);
      const double meanNow = playBattle(parts, [&] {
        for (uint16_t key : held) platform::keyEvent(key, true);
      });
      for (uint16_t key : held) platform::keyEvent(key, false);
      if (round < 2 || meanNow < mean[two]) {
        mean[two] = meanNow;
        controller[two] = parts.phaseTotals["controller"] / double(parts.frameSeconds.size());
      }
      explosions[two] = explosionsSince(logged);
    }
    state.counters["one_human_ms"] = mean[0] * 1000;
    state.counters["two_humans_ms"] = mean[1] * 1000;
    state.counters["two_per_one"] = mean[1] / mean[0];
    state.counters["one_human_controller_ms"] = controller[0] * 1000;
    state.counters["two_humans_controller_ms"] = controller[1] * 1000;
    state.counters["one_human_explosions"] = double(explosions[0]);
    state.counters["two_humans_explosions"] = double(explosions[1]);
  }
}
BENCHMARK(BM_TwoHumansAgainstOneHumanBattleFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// 60 s of the title demonstration at 60 frames per second.
void BM_DemonstrationFrames(benchmark::State& state) {
  for (auto _ : state) {
    tRun run;
    const size_t logged = logHistory().size();
    runDemonstration(run, 3600 + 600, 600);
    state.counters["explosions"] = double(explosionsSince(logged));
    state.counters["demonstrations"] = run.parts->setUps;
    const std::vector<double> frames(run.parts->frameSeconds.begin() + 600, run.parts->frameSeconds.end());
    double mean = 0;
    for (double f : frames) mean += f;
    mean /= double(frames.size());
    const double ref = referenceFrameCopySeconds();
    state.counters["mean_ms"] = mean * 1000;
    state.counters["p99_ms"] = percentile(frames, 0.99) * 1000;
    state.counters["worst_ms"] = *std::max_element(frames.begin(), frames.end()) * 1000;
    state.counters["mean_per_ref"] = mean / ref;
    state.counters["cells_restored"] = double(run.parts->cellsRestored) / double(run.parts->frameSeconds.size());
    state.counters["cells_sent"] = double(run.parts->cellsSent) / double(run.parts->frameSeconds.size());
    state.counters["runs_restored"] = double(run.parts->runsRestored) / double(run.parts->frameSeconds.size());
    state.counters["runs_sent"] = double(run.parts->runsSent) / double(run.parts->frameSeconds.size());
    for (const auto& [name, seconds] : run.parts->phaseTotals)
      state.counters[name + "_ms"] = seconds / double(run.parts->frameSeconds.size()) * 1000;
  }
}
BENCHMARK(BM_DemonstrationFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

// 30 minutes of game time; the counters say whether memory stays flat once the pools are warm.
void BM_Soak(benchmark::State& state) {
  for (auto _ : state) {
    tRun run;
    const size_t logged = logHistory().size();
    runDemonstration(run, 108000, 3600);
    state.counters["explosions"] = double(explosionsSince(logged));
    state.counters["demonstrations"] = run.parts->setUps;
    state.counters["frames"] = double(run.parts->frameSeconds.size());
    state.counters["allocs_per_1000_frames"] = double(run.allocationsPerFrameTimes1000);
    state.counters["heap_warm_kib"] = double(run.heapAtWarm) / 1024;
    state.counters["heap_half_kib"] = double(run.heapAtHalf) / 1024;
    state.counters["heap_end_kib"] = double(run.heapAtEnd) / 1024;
    state.counters["rss_warm_kib"] = double(run.residentAtWarm);
    state.counters["rss_half_kib"] = double(run.residentAtHalf);
    state.counters["rss_end_kib"] = double(run.residentAtEnd);
    state.counters["log_entries_added"] = double(run.logAtEnd - run.logAtWarm);
    state.counters["particles_pool_half"] = double(run.particlesAtHalf);
    state.counters["particles_pool"] = double(World().particles->Count());
    state.counters["projectiles_pool"] = double(World().projectiles->Count());
  }
}
BENCHMARK(BM_Soak)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace dustup

// The benchmarks, then the program's own shutdown steps.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (dustup::GetScreen()) {
    dustup::FreeResources();
    dustup::FreeVideo();
    dustup::stopModules();
    dustup::StopBackend();
  }
  return 0;
}
