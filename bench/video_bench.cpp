// Presentation speed: Flip of a fully changed 320 x 240 canvas to 32-bit and to 16-bit dithered
// video memory, and one frame presented through the SDL backend (offscreen driver). The
// reference is a plain copy of the canvas's bytes in the same run; compare the ratios.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/screen.h"
#include "graphics/vesa_driver.h"
#include "platform/pc/pc.h"
#include "platform/sdl/sdl_backend.h"

namespace dustup {
namespace {

void setMode(uint16_t bpp) {
  platform::resetPC();
  ReleaseFrameBuffer();
  SetDriver(std::make_unique<tVesaDriver>());
  GetDriver()->SetMode(320, 240, bpp);
}

void fillCanvas(tScreen& s) {
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) s.canvas->PixelAddr(x, y)[0] = RGBA(x, y, x ^ y);
  }
}

void BM_CopyCanvasBytes(benchmark::State& state) {
  std::vector<uint32_t> src(320 * 240, 0x00123456), dst(320 * 240);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyCanvasBytes);

void flipFullyChanged(benchmark::State& state, uint16_t bpp) {
  setMode(bpp);
  tScreen screen(1);
  fillCanvas(screen);
  screen.Flip();
  for (auto _ : state) {
    screen.MarkChanged(screen.CanvasBounds(), cfSend);
    screen.Flip();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["cells"] = screen.cellsSent;
  SetDriver(nullptr);
}

void BM_Flip32(benchmark::State& state) { flipFullyChanged(state, 32); }
void BM_Flip16Dithered(benchmark::State& state) { flipFullyChanged(state, 16); }
BENCHMARK(BM_Flip32);
BENCHMARK(BM_Flip16Dithered);

void BM_SdlPresentOffscreen(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setMode(32);
  tScreen screen(1);
  fillCanvas(screen);
  screen.Flip();
  platform::tSdlOptions o;
  o.uncapped = true;
  std::string error;
  auto backend = platform::createSdlBackend(o, error);
  if (!backend) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) backend->frame();
  state.SetItemsProcessed(state.iterations());
  backend->close();
  SetDriver(nullptr);
}
BENCHMARK(BM_SdlPresentOffscreen);

}  // namespace
}  // namespace dustup

BENCHMARK_MAIN();
