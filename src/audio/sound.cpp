#include "audio/sound.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/debug.h"

namespace dustup {

int bytesPerFrame(tSoundFormat format) {
  switch (format) {
    case sf16Stereo: return 4;
    case sf8Stereo: return 2;
    case sf16Mono: return 2;
    case sf8Mono: return 1;
    default: return 0;
  }
}

tSoundFormat formatFor(int bits, int channels) {
  if (channels == 1 && bits == 8) return sf8Mono;
  if (channels == 1 && bits == 16) return sf16Mono;
  if (channels == 2 && bits == 8) return sf8Stereo;
  if (channels == 2 && bits == 16) return sf16Stereo;
  return sfNone;
}

tSound::tSound(tSoundFormat format_, const std::string& name_, int32_t length_, bool zeroed)
    : length(length_), format(format_) {
  // A negative length is a caller's overflow, never an empty sound.
  if (length < 0) throw tValueError(dustup::format("Sound %s: length %d is negative", {name_, length}));
  name = name_;
  size_t bytes = size_t(length) * size_t(bytesPerFrame(format));
  // Round up so the aligned allocation size is a multiple of the alignment; never zero.
  size_t rounded = (bytes + 15) / 16 * 16;
  if (rounded == 0) rounded = 16;
  data = static_cast<uint8_t*>(::operator new(rounded, std::align_val_t(16)));
  if (zeroed) {
    std::memset(data, 0, rounded);
  } else {
    std::memset(data + bytes, 0, rounded - bytes);
  }
}

tSound::~tSound() {
  ::operator delete(data, std::align_val_t(16));
  data = nullptr;
  length = 0;
  name.clear();
}

tResource* tSFXLibrary::addResource(const std::string& fileName) {
  tResource* entry = tResourceLibrary::addResource(fileName);
  assertTrue(dynamic_cast<const tSound*>(entry) != nullptr ||
                 dynamic_cast<const tLazyResource*>(entry) != nullptr,
             "Sound library entries must be sounds");
  return entry;
}

tSound* getSound(tResourceLibrary& library, const std::string& name) {
  tResource* res = library.getByName(name);
  auto* sound = dynamic_cast<tSound*>(res);
  // The message is built only when it is needed: every effect played comes through here.
  if (!sound) assertTrue(false, "Resource " + name + " is not a sound");
  return sound;
}

}  // namespace dustup
