// Sounds: formats, sample memory, and the sound-effect library.

#include "audio/sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "audio_test_util.h"
#include "foundation/debug.h"
#include "foundation/temp_dir.h"

namespace dustup {
namespace {

TEST(Sound, FormatFor) {
  // Only 8 or 16 bits with one or two channels has a format; the other pairs tried give sfNone
  // rather than an error.
  struct { int bits, channels; tSoundFormat format; } cases[] = {
      {8, 1, sf8Mono}, {16, 1, sf16Mono}, {8, 2, sf8Stereo}, {16, 2, sf16Stereo},
      {24, 2, sfNone}, {16, 3, sfNone}, {4, 1, sfNone}, {16, 0, sfNone}};
  for (auto c : cases) EXPECT_EQ(formatFor(c.bits, c.channels), c.format) << c.bits << "/" << c.channels;
}

TEST(Sound, OwnsZeroedAlignedSampleMemory) {
  // Length counts frames, so 1000 frames of sf16Stereo take 1000 * 2 channels * 2 bytes = 4000
  // bytes, while sfNone takes none whatever the length.
  struct { tSoundFormat format; uint32_t bytes; } cases[] = {
      {sf16Stereo, 4000}, {sf8Stereo, 2000}, {sf16Mono, 2000}, {sf8Mono, 1000}, {sfNone, 0}};
  for (auto c : cases) {
    tSound s(c.format, "s", 1000);
    EXPECT_EQ(s.byteSize(), c.bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.data) % 16, 0u);
    for (uint32_t i = 0; i < c.bytes; i++) ASSERT_EQ(s.data[i], 0) << i;
    EXPECT_EQ(s.toString(), "s");
  }
}

TEST(Sound, RefusesANegativeLength) {
  try {
    tSound s(sf8Mono, "s", -1);
    // Reached only when the constructor does not throw; without it, an accepted negative length
    // would pass unnoticed.
    ADD_FAILURE() << "made a sound of length " << s.length;
  } catch (const tValueError& e) {
    EXPECT_EQ(e.message, "Sound s: length -1 is negative");
  }
}

int gLoads = 0;

std::unique_ptr<tResource> countingLoader(const std::string& fileName) {
  gLoads++;
  // A plain tResource loads without error but is not a tSound, which is what the type checks below
  // need.
  if (fileName.find("notasound") != std::string::npos) return std::make_unique<tResource>();
  return std::make_unique<tSound>(sf16Mono, fileName, 10);
}

TEST(SFXLibrary, LazyEntriesLoadOnceAndEntriesMustBeSounds) {
  registerLoader("sfxtest", countingLoader);
  const testing::tTempDir scratch;
  const std::string dir = scratch.path.string() + "/";
  // The loader goes by the name alone, so one byte of content is enough.
  for (const char* name : {"boom.sfxtest", "notasound.sfxtest"}) {
    std::FILE* f = std::fopen((dir + name).c_str(), "wb");
    std::fputs("x", f);
    std::fclose(f);
  }
  gLoads = 0;
  tSFXLibrary lazy(true);
  lazy.addResource(dir + "boom.sfxtest");
  EXPECT_EQ(gLoads, 0);
  tSound* first = getSound(lazy, "boom");
  tSound* second = getSound(lazy, "boom");
  // The same pointer and a count of one show that the second lookup reuses the first load.
  EXPECT_EQ(first, second);
  EXPECT_EQ(gLoads, 1);
  EXPECT_THROW(getSound(lazy, "missing"), tValueError);

  tSFXLibrary eager(false);
  // An eager library loads while adding, so the wrong type surfaces here; a lazy one accepts the
  // entry and fails at the first getSound.
  EXPECT_THROW(eager.addResource(dir + "notasound.sfxtest"), tAssertionError);
  tSFXLibrary lazyOther(true);
  lazyOther.addResource(dir + "notasound.sfxtest");
  EXPECT_THROW(getSound(lazyOther, "notasound"), tAssertionError);
}

}  // namespace
}  // namespace dustup
