#include "writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "assets.h"
#include "audio_encode/a96_encode.h"
#include "audio/sound.h"
#include "audio_encode/x96_write.h"
#include "blob.h"
#include "formats_encode/p96_encoder.h"
#include "foundation/stream.h"
#include "graphics/graph32.h"
#include "graphics/graph8.h"
#include "page_convert.h"
#include "platform/files.h"

namespace dustup::mkres {

namespace {

// Through the atomic writer: a full disk leaves the file that was there, or none, never a part.
void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::string error;
  if (!platform::writeWholeFile(path, data, size, error)) throw std::runtime_error("cannot write " + path + ": " + error);
}

void writeBytes(const std::string& path, const tBytes& b) { writeFile(path, b.data(), b.size()); }

// The game reads its pictures at every start: a version that decodes faster is worth up to this
// share of the file's size (the sprite sheet's 0.7 body is 3.6 % larger than its 0.6 one and
// decodes in about half the time).
constexpr double kFasterWithin = 0.05;

// Says which version, depth and colour space a picture took and what the smallest would save.
void reportChoice(const std::string& path, const tP96Choice& c) {
  const std::string name = std::filesystem::path(path).filename().string();
  std::printf("mkres: %s: version 0.%d, %d bpp, colour space %d, %zu bytes", name.c_str(), c.minor, c.bitsPerPixel,
              c.colorSpace, c.bytes);
  if (c.smallestMinor != c.minor) {
    std::printf(" (0.%d would save %.1f %%)", c.smallestMinor,
                100.0 * double(c.rankedBytes - c.smallestRankedBytes) / double(c.rankedBytes));
  }
  std::printf("\n");
}

// bitsPerPixel 32 keeps alpha (sprites); 24 for pictures that are opaque or whose alpha the
// loader makes up itself (fonts).
// Without alpha, a picture of grey colours only (a font) is written in 8 bits: it decodes to the
// same page, from a smaller file, faster.
void writeP96(const std::string& path, const tImage& img, int bitsPerPixel) {
  const std::unique_ptr<tPage> page = toPage(img);
  const tColor* begin = page->pixels;
  const tColor* end = begin + size_t(page->width) * size_t(page->height);
  if (bitsPerPixel == 24 && std::all_of(begin, end, [](tColor c) { return c.r == c.g && c.g == c.b; }))
    bitsPerPixel = 8;
  tP96Options options;
  options.minor = kP96AutoVersion;
  options.bitsPerPixel = bitsPerPixel;
  options.colorSpace = kP96AutoColorSpace;
  options.fasterWithin = kFasterWithin;
  tP96Choice choice;
  writeBytes(path, encodeP96(*page, options, &choice));
  reportChoice(path, choice);
}

void writeStream(const std::string& path, const tMemoryStream& s) {
  tBytes b = s.bytes();
  writeFile(path, b.data(), b.size());
}

// 16-bit PCM, mono (channels 1) or interleaved stereo, as an A96 file: predictive (lossless
// enough for short effects) or, for music, transform mode at the default quality.
void writeA96(const std::string& path, const std::vector<int16_t>& pcm, int channels,
              tA96CodingMode mode = cmPredictive) {
  // A frame holds one sample per channel, so 6 stereo samples make 3 frames. pcm must hold whole
  // frames, because the copy below takes every sample.
  int32_t frames = int32_t(pcm.size() / size_t(channels));
  tSound sound(channels == 2 ? sf16Stereo : sf16Mono, "", frames);
  std::memcpy(sound.data, pcm.data(), pcm.size() * sizeof(int16_t));
  tMemoryStream out;
  tA96EncodeOptions options;
  options.mode = mode;
  encodeA96(sound, out, options);
  writeStream(path, out);
}

}  // namespace

std::vector<std::string> writeResources(const tAssets& a, const std::string& dir) {
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    names.push_back(name);
    return dir + "/" + name;
  };
  writeP96(add("sprites.p96"), a.sheet, 32);
  writeP96(add("title.p96"), a.title, 24);
  writeP96(add("icon.p96"), a.icon, 32);
  writeP96(add("netfont2.p96"), a.gridFont, 24);
  writeP96(add("font.p96"), a.descriptorFont.image, 24);
  {
    tPage8 grey(kBlobSize, kBlobSize, 0);
    for (int y = 0; y < kBlobSize; ++y)
      for (int x = 0; x < kBlobSize; ++x) grey.PutPixel(x, y, a.blob[size_t(y) * kBlobSize + size_t(x)]);
    const std::string path = add("template.p96");
    tP96Choice choice;
    writeBytes(path, encodeP96_8(grey, kP96AutoVersion, kFasterWithin, &choice));
    reportChoice(path, choice);
  }
  {
    std::string text = a.descriptorFont.descriptor;
    writeFile(add("font.fnt"), reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  for (const tEffect& e : a.effects) writeA96(add(e.name + ".a96"), e.samples, 1);
  for (const tMusicTrack& t : a.music) {
    tMemoryStream x96;
    // Songs are written once and loaded often: their blocks are searched hardest.
    tX96WriteOptions options;
    options.lz4Level = lzMax;
    saveX96(*t.song, x96, options);
    writeStream(add(t.name + ".x96"), x96);
    writeA96(add(t.name + ".a96"), t.pcm, 2, cmTransform);
  }
  return names;
}

}  // namespace dustup::mkres
