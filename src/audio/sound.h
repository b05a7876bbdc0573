#pragma once
// Sounds (blocks of PCM sample frames) and the sound-effect library that game code asks for
// sounds by name.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/resource.h"

namespace dustup {

enum tSoundFormat : uint8_t {
  sfNone = 0,
  sf16Stereo = 1,
  sf8Stereo = 2,
  sf16Mono = 3,
  sf8Mono = 4,
};

// Bytes of one sample frame in the given format (0 for sfNone or an unknown value).
int bytesPerFrame(tSoundFormat format);

// The format of `bits`-bit samples in `channels` channels, or sfNone when there is none.
tSoundFormat formatFor(int bits, int channels);

class tSound : public tResource {
 public:
  // Allocates length * bytesPerFrame(format) bytes, aligned to 16 bytes and zeroed unless the
  // caller fills them all itself; a negative length raises tValueError.
  tSound(tSoundFormat format, const std::string& name, int32_t length, bool zeroed = true);
  ~tSound() override;
  tSound(const tSound&) = delete;
  tSound& operator=(const tSound&) = delete;

  std::string toString() const { return name; }
  uint32_t byteSize() const { return uint32_t(length) * uint32_t(bytesPerFrame(format)); }

  uint8_t* data = nullptr;
  int32_t length = 0;
  tSoundFormat format = sfNone;
};

// One sample frame of a sound as two 16-bit values (mono sounds on both sides; 8-bit data is
// unsigned, as WAVE stores it); 0 and 0 for a sound without a format.
inline void soundFrame(const tSound& s, int32_t index, float& left, float& right) {
  switch (s.format) {
    case sf16Stereo: {
      const int16_t* p = reinterpret_cast<const int16_t*>(s.data) + 2 * index;
      left = p[0];
      right = p[1];
      return;
    }
    case sf16Mono:
      left = right = reinterpret_cast<const int16_t*>(s.data)[index];
      return;
    case sf8Stereo:
      left = float((int32_t(s.data[2 * index]) - 128) * 256);
      right = float((int32_t(s.data[2 * index + 1]) - 128) * 256);
      return;
    case sf8Mono:
      left = right = float((int32_t(s.data[index]) - 128) * 256);
      return;
    default:
      left = right = 0.0f;
  }
}

// A resource library whose entries are sounds or lazy placeholders for sounds.
class tSFXLibrary : public tResourceLibrary {
 public:
  using tResourceLibrary::tResourceLibrary;
  tResource* addResource(const std::string& fileName) override;
};

// The sound called `name` in the library; raises when there is none.
tSound* getSound(tResourceLibrary& library, const std::string& name);

}  // namespace dustup
