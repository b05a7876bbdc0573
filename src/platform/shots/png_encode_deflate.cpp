// The PNG encoder of the WebAssembly build, which has no libpng: the scan lines unfiltered, in
// one zlib stream of one deflate block with the fixed Huffman codes, its repeats found through a
// hash of three bytes and a short chain of earlier places in the 32 KiB window; every chunk
// with its CRC-32.
#include "platform/shots/png_writer.h"

#include <algorithm>
#include <array>
#include <limits>

namespace dustup::platform {

namespace {

constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

uint32_t crc32(const uint8_t* data, size_t length) {
  uint32_t crc = ~0u;
  for (size_t i = 0; i < length; ++i) crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t adler32(const std::vector<uint8_t>& data) {
  constexpr uint32_t kBase = 65521;
  constexpr size_t kMostUnreduced = 5552;  // bytes summed before b could pass 2^32
  uint32_t a = 1, b = 0;
  for (size_t at = 0; at < data.size();) {
    const size_t end = std::min(data.size(), at + kMostUnreduced);
    for (; at < end; ++at) {
      a += data[at];
      b += a;
    }
    a %= kBase;
    b %= kBase;
  }
  return b << 16 | a;
}

void putBe32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

void chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
  putBe32(out, uint32_t(data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBe32(out, crc32(out.data() + typeAt, out.size() - typeAt));
}

// Deflate's bits: values lowest bit first, Huffman codes highest bit first.
class tBitWriter {
 public:
  explicit tBitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void bits(uint32_t value, int count) {
    pending_ |= uint64_t(value) << filled_;
    filled_ += count;
    for (; filled_ >= 8; filled_ -= 8) {
      out_.push_back(uint8_t(pending_));
      pending_ >>= 8;
    }
  }
  void code(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= (code >> i & 1) << (length - 1 - i);
    bits(reversed, length);
  }
  // Pads the last byte with zero bits.
  void flush() {
    if (filled_ > 0) bits(0, 8 - filled_);
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t pending_ = 0;
  int filled_ = 0;
};

constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                    33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint32_t kEndOfBlock = 256;
constexpr size_t kWindow = 32768;
constexpr size_t kShortestMatch = 3, kLongestMatch = 258;
constexpr int kHashBits = 15;
constexpr int kChainSteps = 32;
constexpr size_t kNowhere = std::numeric_limits<size_t>::max();

// The fixed code of a literal (0..255), the end of the block (256) or a length (257..285).
void symbol(tBitWriter& w, uint32_t s) {
  if (s < 144) w.code(0x30 + s, 8);
  else if (s < 256) w.code(0x190 + s - 144, 9);
  else if (s < 280) w.code(s - 256, 7);
  else w.code(0xC0 + s - 280, 8);
}

// The last entry of `base` not above `value`.
template <size_t N>
size_t slotOf(const std::array<uint16_t, N>& base, size_t value) {
  size_t i = N - 1;
  while (base[i] > value) --i;
  return i;
}

void repeat(tBitWriter& w, size_t length, size_t distance) {
  const size_t l = slotOf(kLengthBase, length);
  symbol(w, uint32_t(257 + l));
  w.bits(uint32_t(length - kLengthBase[l]), kLengthExtra[l]);
  const size_t d = slotOf(kDistanceBase, distance);
  w.code(uint32_t(d), 5);
  w.bits(uint32_t(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

std::vector<uint8_t> deflate(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  tBitWriter w(out);
  w.bits(1, 1);  // the last block
  w.bits(1, 2);  // fixed codes
  const size_t n = data.size();
  std::vector<size_t> head(size_t(1) << kHashBits, kNowhere);
  std::vector<size_t> earlier(kWindow, kNowhere);  // the place before, of the same hash
  const auto hashAt = [&](size_t i) {
    const uint32_t three = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
    return (three * 2654435761u) >> (32 - kHashBits);
  };
  const auto remember = [&](size_t i) {
    if (i + kShortestMatch > n) return;
    const uint32_t h = hashAt(i);
    earlier[i % kWindow] = head[h];
    head[h] = i;
  };
  for (size_t i = 0; i < n;) {
    size_t best = 0, bestDistance = 0;
    if (i + kShortestMatch <= n) {
      const size_t most = std::min(kLongestMatch, n - i);
      for (size_t from = head[hashAt(i)], step = 0; from != kNowhere && i - from <= kWindow && step < kChainSteps;
           from = earlier[from % kWindow], ++step) {
        size_t length = 0;
        while (length < most && data[from + length] == data[i + length]) ++length;
        if (length > best) {
          best = length;
          bestDistance = i - from;
          if (length == most) break;
        }
      }
    }
    if (best >= kShortestMatch) {
      repeat(w, best, bestDistance);
      for (size_t k = 0; k < best; ++k) remember(i + k);
      i += best;
    } else {
      symbol(w, data[i]);
      remember(i);
      ++i;
    }
  }
  symbol(w, kEndOfBlock);
  w.flush();
  return out;
}

}  // namespace

std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, const uint32_t* pixels, std::string& error) {
  constexpr uint32_t kMostSide = 0x7FFFFFFF;
  if (width == 0 || height == 0 || width > kMostSide || height > kMostSide) {
    error = "a PNG picture cannot be " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return {};
  }
  // Scan lines: a filter byte (0, none) and R, G, B for each pixel.
  std::vector<uint8_t> raw;
  raw.reserve(size_t(height) * (1 + size_t(width) * 3));
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x];
      raw.push_back(uint8_t(p >> 16));
      raw.push_back(uint8_t(p >> 8));
      raw.push_back(uint8_t(p));
    }
  }
  // zlib: deflate with a 32 KiB window and no preset dictionary, then the Adler-32 of the lines.
  std::vector<uint8_t> z = {0x78, 0x01};
  const std::vector<uint8_t> packed = deflate(raw);
  z.insert(z.end(), packed.begin(), packed.end());
  putBe32(z, adler32(raw));

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putBe32(header, width);
  putBe32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, filter set 0, not interlaced
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

}  // namespace dustup::platform
