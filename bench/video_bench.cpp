// Presentation speed: Flip of a fully changed 320 x 240 canvas to 32-bit and to 16-bit dithered
// video memory, the presenter's copy of the 32-bit picture into a texture-like target and into
// a frame, and whole frames presented through the SDL backend (the offscreen driver with the
// window at scale 1 and at the default scale 3, and an X server at scale 3 when DISPLAY names
// one). Each is reported beside a plain copy of the picture's bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/screen.h"
#include "graphics/vesa_driver.h"
#include "platform/pc/display.h"
#include "platform/pc/pc.h"
#include "platform/sdl/sdl_backend.h"
#include "ratio_reporter.h"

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

// The same bytes copied a row at a time, to a target 2 KB further into its page than the source:
// one copy of 307200 bytes can take the processor's string copy, and between buffers at the same
// place in their pages every store seems to wait for the loads, both of which some machines run
// several times slower than a copy can be.
void BM_CopyPictureRows(benchmark::State& state) {
  constexpr size_t kShift = 512;
  std::vector<uint32_t> src(320 * 240, 0x00123456), target(320 * 240 + kShift);
  uint32_t* dst = target.data() + kShift;
  for (auto _ : state) {
    for (size_t y = 0; y < 240; ++y) std::memcpy(dst + 320 * y, src.data() + 320 * y, 320 * 4);
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyPictureRows);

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

// The presenter's own part of a frame: the 32-bit picture written into a texture-like target
// whose rows are longer than the picture's (as a streaming texture's may be), and captured into
// a frame of opaque pixels as saved pictures take it.
void BM_CaptureIntoTarget(benchmark::State& state) {
  setMode(32);
  tScreen screen(1);
  fillCanvas(screen);
  screen.Flip();
  constexpr size_t kPitch = 336;
  std::vector<uint32_t> target(kPitch * 240);
  for (auto _ : state) {
    if (!platform::captureDisplayInto(target.data(), kPitch, 320, 240, true)) state.SkipWithError("the picture is not 320 x 240");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  SetDriver(nullptr);
}
BENCHMARK(BM_CaptureIntoTarget);

void BM_CaptureDisplay(benchmark::State& state) {
  setMode(32);
  tScreen screen(1);
  fillCanvas(screen);
  screen.Flip();
  platform::tFrame frame;
  for (auto _ : state) {
    platform::captureDisplay(frame, true);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  SetDriver(nullptr);
}
BENCHMARK(BM_CaptureDisplay);

// Whole frames of the game's 32-bit mode through the SDL backend on the given video driver: the
// picture's upload, the scaled copy to the window and the present.
void presentFrames(benchmark::State& state, const char* driver, int scale) {
  setenv("SDL_VIDEODRIVER", driver, 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setMode(32);
  tScreen screen(1);
  fillCanvas(screen);
  screen.Flip();
  platform::tSdlOptions o;
  o.uncapped = true;
  o.scale = scale;
  std::string error;
  auto backend = platform::createSdlBackend(o, error);
  if (!backend) {
    state.SkipWithError(error.c_str());
    SetDriver(nullptr);
    return;
  }
  for (auto _ : state) backend->frame();
  state.SetItemsProcessed(state.iterations());
  backend->close();
  SetDriver(nullptr);
}

std::vector<std::pair<std::string, std::string>> pairs = {
    {"BM_Flip32", "BM_CopyCanvasBytes"}, {"BM_Flip16Dithered", "BM_CopyCanvasBytes"},
    {"BM_CaptureIntoTarget", "BM_CopyPictureRows"}, {"BM_CaptureDisplay", "BM_CopyPictureRows"}};

void registerPresenters() {
  std::vector<const char*> drivers = {"offscreen"};
  if (const char* display = std::getenv("DISPLAY"); display != nullptr && *display != 0) drivers.push_back("x11");
  // SDL opens its X11 driver once a process: the X server presents at the default scale only.
  for (const char* driver : drivers) {
    for (int scale : {1, 3}) {
      if (scale == 1 && std::string(driver) == "x11") continue;
      const std::string name = std::string("BM_SdlPresent/") + driver + "/scale" + std::to_string(scale);
      benchmark::RegisterBenchmark(name.c_str(), [driver, scale](benchmark::State& state) {
        presentFrames(state, driver, scale);
      });
      pairs.emplace_back(name, "BM_CopyPictureRows");
    }
  }
}

}  // namespace
}  // namespace dustup

int main(int argc, char** argv) {
  dustup::registerPresenters();
  return dustup::runWithRatios(argc, argv, dustup::pairs);
}
