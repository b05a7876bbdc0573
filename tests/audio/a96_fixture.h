#pragma once
// Hand-built A96 bytes for the decoder tests, written here independently of the encoder so the
// two cannot agree on a shared mistake.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dustup::test {

// Bits least significant first, in 16-bit little-endian words.
class tFixtureBits {
 public:
  tFixtureBits& put(uint32_t value, int bits) {
    for (int i = 0; i < bits; i++) {
      word |= uint16_t(((value >> i) & 1u) << fill);
      if (++fill == 16) flush();
    }
    return *this;
  }
  // The all-zero block: kind 1 as a unary code, one-bit then zero-bit.
  tFixtureBits& zeroBlock() { return put(0b01, 2); }
  // A packed block (kind 3) of 256 fields of width w (w < 8: unary; 8: the escape form).
  tFixtureBits& packedBlock(const std::vector<uint32_t>& values, int w) {
    put(0b0111, 4);
    if (w < 8) {
      put((1u << w) - 1, w).put(0, 1);
    } else {
      put(0xFF, 8).put(uint32_t(w), 8);
    }
    for (int i = 0; i < 256; i++) put(i < int(values.size()) ? values[size_t(i)] : 0, w);
    return *this;
  }
  std::vector<uint8_t> bytes() {
    std::vector<uint8_t> out = data;
    if (fill > 0) {
      out.push_back(uint8_t(word));
      out.push_back(uint8_t(word >> 8));
    }
    return out;
  }

 private:
  void flush() {
    data.push_back(uint8_t(word));
    data.push_back(uint8_t(word >> 8));
    word = 0;
    fill = 0;
  }
  uint16_t word = 0;
  int fill = 0;
  std::vector<uint8_t> data;
};

struct tFixtureFrame {
  std::vector<uint8_t> payload;
  uint8_t b4 = 0, b5 = 0, b6 = 0, b7 = 0;
};

struct tFixtureHeader {
  const char* tag = "LA96";
  uint16_t minor = 8;
  uint16_t major = 0;
  uint8_t streamType = 0;
  uint8_t mode = 3;
  int32_t frameCount = -1;  // -1: the number of frames given
  int32_t sampleCount = 1024;
  int16_t frameSize = 1024;
  int16_t chunkSize = 256;
};

inline void putLE(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back(uint8_t(v >> (8 * i)));
}

inline std::vector<uint8_t> frameBytes(const tFixtureFrame& f) {
  std::vector<uint8_t> out;
  putLE(out, 321, 2);
  putLE(out, f.payload.size(), 2);
  out.insert(out.end(), {f.b4, f.b5, f.b6, f.b7});
  out.insert(out.end(), f.payload.begin(), f.payload.end());
  return out;
}

// A whole file: header area, directory and frames in order.
inline std::vector<uint8_t> a96File(const tFixtureHeader& h, const std::vector<tFixtureFrame>& frames) {
  std::vector<uint8_t> out(h.tag, h.tag + 4);
  putLE(out, h.minor, 2);
  putLE(out, h.major, 2);
  out.push_back(h.streamType);
  out.push_back(h.mode);
  int32_t count = h.frameCount < 0 ? int32_t(frames.size()) : h.frameCount;
  putLE(out, uint32_t(count), 4);
  putLE(out, uint32_t(h.sampleCount), 4);
  putLE(out, uint16_t(h.frameSize), 2);
  putLE(out, uint16_t(h.chunkSize), 2);
  out.resize(128, 0);
  size_t pos = 128 + 4 * frames.size();
  for (const auto& f : frames) {
    putLE(out, pos, 4);
    pos += 8 + f.payload.size();
  }
  for (const auto& f : frames) {
    auto b = frameBytes(f);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// A predictive frame where every chunk of every channel is mode 0 with init 0 and all-zero codes
// (silence), for streams whose content does not matter.
inline tFixtureFrame silentPredictiveFrame(bool mono) {
  tFixtureBits b;
  int channels = mono ? 1 : 2;
  for (int c = 0; c < channels; c++) b.put(0, 3);
  for (int k = 0; k < 4; k++) {
    if (!mono) b.put(0, 1);
    for (int c = 0; c < channels; c++) b.put(0, 4).put(0, 3).put(0, 8).zeroBlock();
  }
  tFixtureFrame f;
  f.payload = b.bytes();
  f.b4 = mono ? 2 : 0;
  return f;
}

}  // namespace dustup::test
