/*
 * Turns a page into the bytes of a P96 image, the counterpart of the decoder in p96.cpp. The
 * pixels are laid out as a padded tPlane, encodePatches (versions 0.6 and 0.7) or encodeBlocks8
 * (0.8) codes the plane into a body of residuals, and assemble compresses that body behind a
 * header. Predictions are taken from the source pixels, which works because the residuals are
 * exact, so the decoder holds the same neighbours. With the automatic colour space the whole path
 * runs once per candidate space and the smallest result is kept.
 */
#include "formats/p96_encoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "compression/vlc.h"
#include "foundation/bits.h"
#include "foundation/debug.h"
#include "foundation/stream.h"
#include "foundation/utils.h"
#include "formats/p96.h"

namespace dustup {

namespace {

// The image as channel bytes (red, green, blue, alpha; or one grey byte) at the padded size. The
// padding repeats the last column and row, which the predictors code for nothing.
struct tPlane {
  int width = 0, height = 0;    // real size
  int pw = 0, ph = 0;           // padded size
  int channels = 0;
  std::vector<uint8_t> bytes;   // pw * ph * channels
  const uint8_t* at(int x, int y) const { return bytes.data() + (size_t(y) * size_t(pw) + size_t(x)) * size_t(channels); }
};

// Rounds the size up to whole patches and asks get for each padded pixel with its coordinates
// clamped to the real image: a width of 10 with patch 4 becomes 12, and columns 10 and 11 read
// column 9. get must fill channels bytes at dst.
template <class Get>
tPlane makePlane(int w, int h, int patch, int channels, Get get) {
  tPlane p;
  p.width = w;
  p.height = h;
  p.pw = (w + patch - 1) / patch * patch;
  p.ph = (h + patch - 1) / patch * patch;
  p.channels = channels;
  p.bytes.resize(size_t(p.pw) * size_t(p.ph) * size_t(channels));
  for (int y = 0; y < p.ph; y++) {
    for (int x = 0; x < p.pw; x++) {
      uint8_t* dst = p.bytes.data() + (size_t(y) * size_t(p.pw) + size_t(x)) * size_t(channels);
      get(std::min(x, w - 1), std::min(y, h - 1), dst);
    }
  }
  return p;
}

// Folds the sign into the low bit so that small residuals of either sign stay small: 0, -1, 1, -2
// become 0, 1, 2, 3.
inline uint8_t zigzag(uint8_t v) { return uint8_t((v << 1) ^ uint8_t(int8_t(v) >> 7)); }
// Zero is a case of its own because __builtin_clz is undefined for it; 5 gives 3.
inline int bitLength(uint8_t u) { return u == 0 ? 0 : 32 - __builtin_clz(u); }

// Applies the reader's limits before any coding is done. It also keeps width and height within the
// 16 bits that assemble writes them in.
void checkLimits(const tPlane& p, uint64_t patches) {
  if (p.pw > int(kP96MaxPadded) || p.ph > int(kP96MaxPadded)) {
    throw tValueError(format("Image %d x %d is too large for P96 (16k)", {p.width, p.height}));
  }
  if (patches > kP96MaxPatches) {
    throw tValueError(format("Image has %d patches, P96 holds at most 256k", {int64_t(patches)}));
  }
}

// The residuals of one 4 x 4 patch for a mask, in pixel order and channel order.
void patchResiduals(const tPlane& p, int px, int py, uint32_t mask, uint8_t* out) {
  const int ch = p.channels;
  // Stands in for a neighbour outside the page. It must equal the decoder's opaque black, hence
  // the alpha of 255.
  static const uint8_t black[4] = {0, 0, 0, 255};
  for (int i = 0; i < 16; i++) {
    const int x = px + i % 4, y = py + i / 4;
    // The first pixel has the highest bit: pixel 5, second in the second row, is bit 10.
    const bool fromAbove = ((mask >> (15 - i)) & 1) != 0;
    const uint8_t* pred = black;
    if (fromAbove) {
      if (y > 0) pred = p.at(x, y - 1);
    } else if (x > 0) {
      pred = p.at(x - 1, y);
    }
    const uint8_t* cur = p.at(x, y);
    // The difference wraps modulo 256: 3 predicted from 250 gives 9, and the decoder's 250 + 9
    // wraps back to 3.
    for (int c = 0; c < ch; c++) out[i * ch + c] = uint8_t(cur[c] - pred[c]);
  }
}

// The mask that picks, pixel by pixel, the predictor with the smaller residuals.
uint32_t greedyMask(const tPlane& p, int px, int py) {
  uint8_t left[64], above[64];
  patchResiduals(p, px, py, 0x0000, left);
  patchResiduals(p, px, py, 0xFFFF, above);
  uint32_t mask = 0;
  for (int i = 0; i < 16; i++) {
    int costLeft = 0, costAbove = 0;
    for (int c = 0; c < p.channels; c++) {
      costLeft += bitLength(zigzag(left[i * p.channels + c]));
      costAbove += bitLength(zigzag(above[i * p.channels + c]));
    }
    // A tie stays with the left neighbour. The summed bit lengths are only an estimate;
    // encodePatches measures the real coding.
    if (costAbove < costLeft) mask |= 1u << (15 - i);
  }
  return mask;
}

// Size in bytes of a version 0.6 residual array.
uint32_t segmentBytes(const uint8_t* residual, int n, tMemoryStream& scratch, uint32_t* coded) {
  for (int i = 0; i < n; i++) coded[i] = zigzag(residual[i]);
  // The scratch stream is reused from call to call, so it is emptied first and its position
  // afterwards is the size of this array alone.
  scratch.clear();
  writeSegmentArray(scratch, coded, uint32_t(n));
  return scratch.position;
}

tBytes encodePatches(const tPlane& p, int minor) {
  const uint32_t patches = uint32_t(p.pw / 4) * uint32_t(p.ph / 4);
  checkLimits(p, patches);
  const int n = 16 * p.channels;
  tBitWriter bits;
  tMemoryStream segments;
  tMemoryStream scratch;
  uint8_t residual[64];
  uint32_t coded[64];
  for (int py = 0; py < p.ph; py += 4) {
    for (int px = 0; px < p.pw; px += 4) {
      // The greedy mask, or all-left or all-above when the block coding favours them.
      auto costOf = [&](uint32_t mask) {
        patchResiduals(p, px, py, mask, residual);
        // Both versions answer in bits, hence the 8. The 16 bits of the mask itself are the same
        // for any choice and are left out.
        return minor == 7 ? uint32_t(residualBlockBits(residual, n, true, kAllBlockKinds))
                          : segmentBytes(residual, n, scratch, coded) * 8;
      };
      const uint32_t candidates[3] = {greedyMask(p, px, py), 0x0000, 0xFFFF};
      uint32_t best = candidates[0];
      uint32_t bestCost = ~0u;
      for (uint32_t mask : candidates) {
        uint32_t cost = costOf(mask);
        // Strictly smaller, so among equal costs the earlier candidate stays, the greedy mask
        // first.
        if (cost < bestCost) {
          bestCost = cost;
          best = mask;
        }
      }
      // Then single-pixel changes while they make the coded patch smaller.
      for (bool improved = true; improved && bestCost > 0;) {
        improved = false;
        for (int bit = 0; bit < 16; bit++) {
          uint32_t mask = best ^ (1u << bit);
          uint32_t cost = costOf(mask);
          if (cost < bestCost) {
            bestCost = cost;
            best = mask;
            improved = true;
          }
        }
      }
      // costOf left the residuals of the last mask it tried, which may have been rejected, so
      // those of the chosen mask are made again.
      patchResiduals(p, px, py, best, residual);
      if (minor == 7) {
        bits.writeBits(best, 16);
        writeResidualBlock(bits, residual, n, true, kAllBlockKinds);
        // The decoder reads the next mask from a whole byte, so each patch must end on one.
        bits.alignToByte();
      } else {
        segments.writeWord(uint16_t(best));
        for (int i = 0; i < n; i++) coded[i] = zigzag(residual[i]);
        writeSegmentArray(segments, coded, uint32_t(n));
      }
    }
  }
  return minor == 7 ? bits.finish() : segments.bytes();
}

// Version 0.8 has no mask: each pixel is predicted from its left one, and a row at the page's left
// edge starts from 0. Such a row beginning 10, 12, 12, 9 is coded as 10, 2, 0, 253.
tBytes encodeBlocks8(const tPlane& p) {
  const uint32_t blocks = uint32_t(p.pw / 8) * uint32_t(p.ph / 8);
  checkLimits(p, blocks);
  tBitWriter bits;
  uint8_t values[64];
  for (int by = 0; by < p.ph; by += 8) {
    for (int bx = 0; bx < p.pw; bx += 8) {
      for (int y = 0; y < 8; y++) {
        uint8_t running = bx > 0 ? *p.at(bx - 1, by + y) : 0;
        for (int x = 0; x < 8; x++) {
          uint8_t v = *p.at(bx + x, by + y);
          values[y * 8 + x] = uint8_t(v - running);
          running = v;
        }
      }
      writeResidualBlock(bits, values, 64, true, kAllBlockKinds);
      // The decoder recognises a flat block by the low two bits of its first byte and steps over
      // one byte, so blocks have to start on byte boundaries.
      bits.alignToByte();
    }
  }
  return bits.finish();
}

tBytes assemble(const tPlane& p, int minor, int bitsPerPixel, int colorSpace, const tBytes& body, tLz4Level level) {
  if (body.size() > kP96MaxBody) throw tValueError(format("P96 body of %d bytes is above 16MB", {int64_t(body.size())}));
  tBytes packed = lz4Compress(body, level);
  const int patch = minor == 8 ? 8 : 4;
  const uint32_t patches = uint32_t(p.pw / patch) * uint32_t(p.ph / patch);
  tMemoryStream out;
  out.writeBlock("LP96", 4);
  // The real size is stored; the reader works out the padded size from it and crops after
  // decoding.
  out.writeWord(uint16_t(p.width));
  out.writeWord(uint16_t(p.height));
  out.writeWord(uint16_t(bitsPerPixel));
  out.writeByte(uint8_t(minor));
  out.writeByte(0);
  out.writeDWord(patches);
  out.writeDWord(uint32_t(body.size()));
  out.writeDWord(uint32_t(packed.size()));
  out.writeWord(uint16_t(colorSpace));
  // Fills the header up to the 32 bytes of kP96HeaderSize.
  const uint8_t reserved[6] = {};
  out.writeBlock(reserved, 6);
  out.writeBlock(packed.data(), uint32_t(packed.size()));
  return out.bytes();
}

tBytes encodeInSpace(const tPage& page, const tP96Options& o, int colorSpace) {
  const int channels = o.bitsPerPixel == 8 ? 1 : o.bitsPerPixel / 8;
  const tPage* source = &page;
  std::unique_ptr<tPage> converted;
  if (colorSpace != csRGB) {
    // The conversion works on a clone, as the caller's page is const; converted owns it until the
    // plane is built.
    converted = page.Clone();
    converted->SetColourSpace(uint8_t(colorSpace));
    source = converted.get();
  }
  const tPage& s = *source;
  tPlane plane = makePlane(s.width, s.height, o.minor == 8 ? 8 : 4, channels, [&](int x, int y, uint8_t* dst) {
    const tColor c = s.pixels[size_t(y) * s.width + size_t(x)];
    dst[0] = c.r;
    // An 8 bpp image is coded from the red channel alone.
    if (channels == 1) return;
    dst[1] = c.g;
    dst[2] = c.b;
    if (channels == 4) dst[3] = c.a;
  });
  tBytes body = o.minor == 8 ? encodeBlocks8(plane) : encodePatches(plane, o.minor);
  return assemble(plane, o.minor, o.bitsPerPixel, colorSpace, body, o.level);
}

// Whether the YCoCg pair gives this page back unchanged.
bool survivesYCoCg(const tPage& page, int bitsPerPixel) {
  std::unique_ptr<tPage> copy = page.Clone();
  copy->SetColourSpace(csYCoCg);
  copy->SetColourSpace(csRGB);
  const size_t n = size_t(page.width) * page.height;
  for (size_t i = 0; i < n; i++) {
    tColor a = page.pixels[i], b = copy->pixels[i];
    // Alpha counts only at 32 bpp, since a 24 bpp image does not store it.
    if (a.r != b.r || a.g != b.g || a.b != b.b || (bitsPerPixel == 32 && a.a != b.a)) return false;
  }
  return true;
}

}  // namespace

tBytes encodeP96(const tPage& page, const tP96Options& o) {
  if (o.minor < 6 || o.minor > 8) throw tValueError(format("P96 has no version 0.%d", {o.minor}));
  if (o.bitsPerPixel != 8 && o.bitsPerPixel != 24 && o.bitsPerPixel != 32) {
    throw tValueError(format("P96 has no %d bpp images", {o.bitsPerPixel}));
  }
  if (o.minor == 8 && o.bitsPerPixel != 8) throw tValueError("P96 version 0.8 is 8 bpp only");
  if (o.colorSpace < kP96AutoColorSpace || o.colorSpace > csYCoCg) {
    throw tValueError(format("P96 has no colour space %d", {o.colorSpace}));
  }
  if (page.colorSpace != csRGB) throw tValueError("P96 encoder takes pages in colour space 0");
  // Colour spaces apply to colour images only.
  if (o.bitsPerPixel == 8) return encodeInSpace(page, o, csRGB);
  if (o.colorSpace != kP96AutoColorSpace) return encodeInSpace(page, o, o.colorSpace);
  tBytes best = encodeInSpace(page, o, csRGB);
  std::vector<int> spaces = {csRedDiff};
  if (survivesYCoCg(page, o.bitsPerPixel)) spaces.push_back(csYCoCg);
  for (int cs : spaces) {
    tBytes candidate = encodeInSpace(page, o, cs);
    // Compares finished images, after LZ4, because a smaller body need not pack smaller. On a tie
    // the earlier space stays, RGB first.
    if (candidate.size() < best.size()) best = std::move(candidate);
  }
  return best;
}

// Codes the grey bytes directly as a one-channel plane, with the compression level fixed at
// lzHigh.
tBytes encodeP96_8(const tPage8& page, int minor) {
  if (minor < 6 || minor > 8) throw tValueError(format("P96 has no version 0.%d", {minor}));
  tPlane plane = makePlane(page.width, page.height, minor == 8 ? 8 : 4, 1, [&](int x, int y, uint8_t* dst) {
    dst[0] = page.pixels[size_t(y) * page.stride + size_t(x)];
  });
  tBytes body = minor == 8 ? encodeBlocks8(plane) : encodePatches(plane, minor);
  return assemble(plane, minor, 8, csRGB, body, lzHigh);
}

}  // namespace dustup
