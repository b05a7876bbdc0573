// Smoke test of the SDL backend with SDL's offscreen video driver and dummy audio driver.
#include "platform/sdl/sdl_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio_out.h"
#include "platform/dpmi.h"
#include "platform/pc.h"

// The system's video and audio driver libraries keep allocations until the process ends.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace dustup::platform {
namespace {

int renderCalls = 0;
void countingRender(int16_t* out, uint32_t frames, void*) {
  ++renderCalls;
  for (uint32_t i = 0; i < frames * 2; ++i) out[i] = 0;
}

TEST(SdlBackend, OpensOffscreenSetsTheModeAndPresents) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  resetPC();
  std::vector<std::string> lines;
  tSdlOptions o;
  o.scale = 2;
  o.uncapped = true;
  o.log = [&](const std::string& s) { lines.push_back(s); };
  std::string error;
  std::unique_ptr<tBackend> b = createSdlBackend(o, error);
  ASSERT_NE(b, nullptr) << error;
  EXPECT_EQ(b->name(), "sdl");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("SDL version 2.", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Video driver: offscreen, renderer: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("Audio driver: dummy", 0), 0u) << lines[2];
  EXPECT_TRUE(audioDeviceOpen());

  tRegisters r;
  r.setAx(0x4F02);
  r.setBx(0x4154);
  simulateRealModeInterrupt(0x10, r);
  ASSERT_EQ(r.ax(), 0x004F);
  for (int i = 0; i < 320 * 240; ++i) reinterpret_cast<uint32_t*>(videoMemory())[i] = 0x00FF8000;
  setAudioRender(countingRender, nullptr);
  for (int i = 0; i < 3; ++i) b->frame();
  EXPECT_FALSE(breakRequested());
  b->close();
  EXPECT_FALSE(audioDeviceOpen());
  setAudioRender(nullptr, nullptr);
}

}  // namespace
}  // namespace dustup::platform
