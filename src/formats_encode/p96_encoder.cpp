#include "formats_encode/p96_encoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "compression/vlc.h"
#include "compression_encode/vlc_encode.h"
#include "compression_encode/bits_encode.h"
#include "foundation/bits.h"
#include "foundation/debug.h"
#include "foundation/stream.h"
#include "foundation/utils.h"
#include "formats/p96.h"

namespace dustup {

namespace {

// The image as channel bytes (red, green, blue, alpha; or one grey byte) at the padded size. The
// padding starts as a repeat of the last column and row, which the 8 x 8 blocks' differences code
// for nothing; the 4 x 4 patches give it no residuals at all.
struct tPlane {
  int width = 0, height = 0;    // real size
  int pw = 0, ph = 0;           // padded size
  int channels = 0;
  std::vector<uint8_t> bytes;   // pw * ph * channels
  const uint8_t* at(int x, int y) const { return bytes.data() + (size_t(y) * size_t(pw) + size_t(x)) * size_t(channels); }
  uint8_t* at(int x, int y) { return bytes.data() + (size_t(y) * size_t(pw) + size_t(x)) * size_t(channels); }
};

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

inline uint8_t zigzag(uint8_t v) { return uint8_t((v << 1) ^ uint8_t(int8_t(v) >> 7)); }
inline int bitLength(uint8_t u) { return u == 0 ? 0 : 32 - __builtin_clz(u); }

void checkLimits(const tPlane& p, uint64_t patches) {
  if (p.pw > int(kP96MaxPadded) || p.ph > int(kP96MaxPadded)) {
    throw tValueError(format("Image %d x %d is too large for P96 (16k)", {p.width, p.height}));
  }
  if (patches > kP96MaxPatches) {
    throw tValueError(format("Image has %d patches, P96 holds at most 256k", {int64_t(patches)}));
  }
}

// The two candidate residuals of each pixel of a 4 x 4 patch, predicted from the left (0) and
// from above (1), as stored and zig-zag mapped. Pixels of the padding are cropped away after
// decoding, so they take no residual at all: their value becomes whatever is predicted.
struct tPatch {
  int channels = 0;
  uint8_t raw[2][16][4] = {};
  uint8_t zig[2][16][4] = {};
  bool differ[16] = {};  // whether the two predictions differ
};

constexpr uint8_t kBlack[4] = {0, 0, 0, 255};

const uint8_t* predictor(const tPlane& p, int x, int y, bool fromAbove) {
  if (fromAbove) return y > 0 ? p.at(x, y - 1) : kBlack;
  return x > 0 ? p.at(x - 1, y) : kBlack;
}

void loadPatch(const tPlane& p, int px, int py, tPatch& t) {
  const int ch = p.channels;
  t.channels = ch;
  for (int i = 0; i < 16; i++) {
    const int x = px + i % 4, y = py + i / 4;
    const bool padding = x >= p.width || y >= p.height;
    const uint8_t* cur = p.at(x, y);
    for (int d = 0; d < 2; d++) {
      const uint8_t* pred = predictor(p, x, y, d == 1);
      for (int c = 0; c < ch; c++) {
        const uint8_t r = padding ? 0 : uint8_t(cur[c] - pred[c]);
        t.raw[d][i][c] = r;
        t.zig[d][i][c] = zigzag(r);
      }
    }
    t.differ[i] = std::memcmp(t.raw[0][i], t.raw[1][i], size_t(ch)) != 0;
  }
}

inline bool maskBit(uint32_t mask, int i) { return ((mask >> (15 - i)) & 1) != 0; }

void patchResiduals(const tPatch& t, uint32_t mask, uint8_t* out) {
  for (int i = 0; i < 16; i++) std::memcpy(out + i * t.channels, t.raw[maskBit(mask, i)][i], size_t(t.channels));
}

// Sets the padding pixels of a coded patch to their predictions, as the decoder will see them.
void settlePadding(tPlane& p, int px, int py, uint32_t mask) {
  for (int i = 0; i < 16; i++) {
    const int x = px + i % 4, y = py + i / 4;
    if (x < p.width && y < p.height) continue;
    std::memcpy(p.at(x, y), predictor(p, x, y, maskBit(mask, i)), size_t(p.channels));
  }
}

// The mask that takes, pixel by pixel, the prediction with the smaller cost (ties go left).
template <class Cost>
uint32_t cheapestMask(const tPatch& t, Cost cost) {
  uint32_t mask = 0;
  for (int i = 0; i < 16; i++) {
    if (t.differ[i] && cost(t.zig[1][i]) < cost(t.zig[0][i])) mask |= 1u << (15 - i);
  }
  return mask;
}

// The sparse kind's cost model, for one value parameter m and run parameter k: every non-zero
// value costs its code plus a flag unless it follows a run; every zero run costs a flag and its
// code. The header is counted apart.
struct tSparseCodes {
  int valueBits[kMaxRiceParameter + 1][256] = {};  // by m
  int runBits[kMaxRiceParameter + 1][65] = {};     // by k
};
constexpr tSparseCodes kSparseCodes = [] {
  tSparseCodes codes;
  for (int p = 0; p <= kMaxRiceParameter; p++) {
    for (int u = 1; u < 256; u++) codes.valueBits[p][u] = riceCodeBits(uint32_t(u - 1), p);
    for (int l = 1; l <= 64; l++) codes.runBits[p][l] = 1 + riceCodeBits(uint32_t(l - 1), p);
  }
  return codes;
}();

struct tSparseModel {
  const int* valueBits;
  const int* runBits;
  tSparseModel(int m, int k) : valueBits(kSparseCodes.valueBits[m]), runBits(kSparseCodes.runBits[k]) {}
  // Adds one pixel's values to a sequence that ends in a zero run of `run` values.
  int add(const uint8_t* v, int n, int& run) const {
    int bits = 0;
    for (int c = 0; c < n; c++) {
      if (v[c] == 0) {
        run++;
      } else {
        bits += valueBits[v[c]] + (run > 0 ? runBits[run] : 1);
        run = 0;
      }
    }
    return bits;
  }
};

// The sparse parameters that code a mask's values in the fewest bits, header included.
struct tSparseChoice {
  int bits = 1 << 30;
  int m = 0, k = 0;
};

tSparseChoice bestSparseParameters(const tPatch& t, uint32_t mask) {
  // Per parameter, the sum of the value codes and of the run codes, and the flags.
  int valueSum[kMaxRiceParameter + 1] = {}, runSum[kMaxRiceParameter + 1] = {};
  int flags = 0, run = 0;
  auto closeRun = [&] {
    for (int k = 0; k <= kMaxRiceParameter; k++) runSum[k] += riceCodeBits(uint32_t(run - 1), k);
    flags++;
  };
  for (int i = 0; i < 16; i++) {
    const uint8_t* v = t.zig[maskBit(mask, i)][i];
    for (int c = 0; c < t.channels; c++) {
      if (v[c] == 0) {
        run++;
        continue;
      }
      if (run > 0) {
        closeRun();
      } else {
        flags++;
      }
      run = 0;
      for (int m = 0; m <= kMaxRiceParameter; m++) valueSum[m] += riceCodeBits(uint32_t(v[c] - 1), m);
    }
  }
  if (run > 0) closeRun();
  tSparseChoice best;
  auto consider = [&](int header, int m, int k) {
    const int bits = header + flags + valueSum[m] + runSum[k];
    if (bits < best.bits) best = {bits, m, k};
  };
  for (int index = 0; index < 24; index++) {
    consider(1 + riceCodeBits(uint32_t(index), 2), kSparsePairs[index][0], kSparsePairs[index][1]);
  }
  consider(5, 1, 0);
  for (int m = 0; m <= kMaxRiceParameter; m++) {
    for (int k = 0; k <= kMaxRiceParameter; k++) consider(9 + riceCodeBits(uint32_t(m), 0) + riceCodeBits(uint32_t(k), 0), m, k);
  }
  return best;
}

// The mask with the fewest sparse bits for fixed parameters: a shortest path over the pixels whose
// state is the length of the zero run the values end in.
uint32_t sparseMask(const tPatch& t, int m, int k) {
  const tSparseModel model(m, k);
  const int ch = t.channels;
  constexpr int kNone = 1 << 30;
  // What a pixel's values add to a run of r zeros: with a non-zero value, the bits of its
  // values once its leading zeros join the run (the first value's flag or run code comes on top),
  // and the zeros it ends in.
  struct tStep {
    int bits = 0, leading = 0, trailing = 0;
    bool zero = true;
  } steps[16][2];
  for (int i = 0; i < 16; i++) {
    for (int d = 0; d < 2; d++) {
      tStep& step = steps[i][d];
      const uint8_t* v = t.zig[d][i];
      int c = 0;
      while (c < ch && v[c] == 0) c++;
      if (c == ch) continue;
      step.zero = false;
      step.leading = c;
      int run = 0;
      step.bits = model.valueBits[v[c]] + model.add(v + c + 1, ch - c - 1, run);
      step.trailing = run;
    }
  }
  // Before pixel i the run holds at most i * ch zeros: only those states are kept.
  int costs[2][65];
  int* cost = costs[0];
  int* next = costs[1];
  uint8_t from[16][65], choice[16][65];
  cost[0] = 0;
  for (int i = 0; i < 16; i++) {
    std::fill(next, next + (i + 1) * ch + 1, kNone);
    for (int r = 0; r <= i * ch; r++) {
      if (cost[r] == kNone) continue;
      for (int d = 0; d < (t.differ[i] ? 2 : 1); d++) {
        const tStep& step = steps[i][d];
        int run = r + ch, bits = cost[r];
        if (!step.zero) {
          const int zeros = r + step.leading;
          bits += step.bits + (zeros > 0 ? model.runBits[zeros] : 1);
          run = step.trailing;
        }
        if (bits < next[run]) {
          next[run] = bits;
          from[i][run] = uint8_t(r);
          choice[i][run] = uint8_t(d);
        }
      }
    }
    std::swap(cost, next);
  }
  int state = 0, total = kNone;
  for (int r = 0; r <= 16 * ch; r++) {
    if (cost[r] == kNone) continue;
    const int bits = cost[r] + model.runBits[r];
    if (bits < total) {
      total = bits;
      state = r;
    }
  }
  uint32_t mask = 0;
  for (int i = 15; i >= 0; i--) {
    if (choice[i][state] != 0) mask |= 1u << (15 - i);
    state = from[i][state];
  }
  return mask;
}

// Other sparse parameters are tried while the sparse kind codes at most 1/kSparseReach more bits
// than the best block.
constexpr int kSparseReach = 8;

// The patch's mask: candidates that are best for each Rice parameter, for packing and for the
// sparse kind (alternating between its parameters and the mask they favour) are coded in full,
// and the one with the fewest bytes wins.
uint32_t chooseMask(const tPatch& t) {
  const int ch = t.channels;
  uint32_t candidates[28];
  int count = 0;
  auto add = [&](uint32_t mask) {
    if (std::find(candidates, candidates + count, mask) == candidates + count) candidates[count++] = mask;
  };
  add(0x0000);
  for (int m = 0; m <= kMaxRiceParameter; m++) {
    add(cheapestMask(t, [&](const uint8_t* v) {
      int bits = 0;
      for (int c = 0; c < ch; c++) bits += riceCodeBits(v[c], m);
      return bits;
    }));
  }
  add(cheapestMask(t, [&](const uint8_t* v) {
    int width = 0;
    for (int c = 0; c < ch; c++) width = std::max(width, bitLength(v[c]));
    return width;
  }));
  const uint32_t fewestValues = cheapestMask(t, [&](const uint8_t* v) {
    int nonzero = 0, bits = 0;
    for (int c = 0; c < ch; c++) {
      nonzero += v[c] != 0;
      bits += bitLength(v[c]);
    }
    return nonzero * 64 + bits;
  });
  add(fewestValues);
  uint32_t sparse = fewestValues;
  for (int round = 0; round < 3; round++) {
    const tSparseChoice p = bestSparseParameters(t, sparse);
    const uint32_t better = sparseMask(t, p.m, p.k);
    if (better == sparse) break;
    add(better);
    sparse = better;
  }
  uint8_t residual[64];
  uint32_t best = 0;
  int bestBits = 1 << 30;
  auto pick = [&](int from) {
    for (int c = from; c < count; c++) {
      patchResiduals(t, candidates[c], residual);
      const int bits = residualBlockBits(residual, 16 * ch, true, kAllBlockKinds);
      // Whole bytes count: the patch is padded to a byte after its block.
      const int bytes = (16 + bits + 7) / 8, bestBytes = (16 + bestBits + 7) / 8;
      // Among equal sizes the mask nearest all-left: flat and repeated content then codes alike
      // everywhere, which the LZ4 stage turns into matches.
      const int ones = __builtin_popcount(candidates[c]), bestOnes = __builtin_popcount(best);
      const bool better =
          bytes < bestBytes || (bytes == bestBytes && (ones < bestOnes || (ones == bestOnes && bits < bestBits)));
      if (better) {
        bestBits = bits;
        best = candidates[c];
      }
    }
  };
  pick(0);
  // The alternation stops at a local best; the parameters next to its own often code fewer bits
  // with a mask of their own. Where the sparse kind is far from the best block, they are not
  // tried.
  const tSparseChoice p = bestSparseParameters(t, sparse);
  if (p.bits > bestBits + bestBits / kSparseReach) return best;
  const int tried = count;
  for (int m = std::max(p.m - 1, 0); m <= std::min(p.m + 1, kMaxRiceParameter); m++) {
    for (int k = std::max(p.k - 1, 0); k <= std::min(p.k + 1, kMaxRiceParameter); k++) {
      if (m != p.m || k != p.k) add(sparseMask(t, m, k));
    }
  }
  pick(tried);
  return best;
}

inline bool fewerFromAbove(uint32_t a, uint32_t b) { return __builtin_popcount(a) < __builtin_popcount(b); }

// Version 0.6: the mask with the smallest segment among a few candidates, improved one pixel at
// a time while the segment shrinks. Among equal sizes the mask with fewer pixels from above wins,
// as in version 0.7: alike content then codes alike, which the LZ4 stage matches.
uint32_t chooseSegmentMask(const tPatch& t) {
  // A mask's array is sized from the parts its pixels' values make in either prediction.
  tSegmentPart parts[2][16];
  for (int d = 0; d < 2; d++) {
    for (int i = 0; i < 16; i++) {
      uint32_t values[4];
      for (int c = 0; c < t.channels; c++) values[c] = t.zig[d][i][c];
      parts[d][i] = segmentPart(values, uint32_t(t.channels));
    }
  }
  // A sweep flips the pixels from the last to the first: a mask that differs in one pixel is
  // sized from the parts of the pixels before it (unchanged since the sweep began), that pixel's
  // part, and the part of the pixels after it (kept as the sweep goes).
  tSegmentPart before[17];
  auto whole = [&](uint32_t mask) {
    for (int i = 0; i < 16; i++) before[i + 1] = joinParts(before[i], parts[maskBit(mask, i)][i]);
    return segmentArrayBytes(before[16]);
  };
  const uint32_t candidates[3] = {cheapestMask(t, [&](const uint8_t* v) {
                                    int bits = 0;
                                    for (int c = 0; c < t.channels; c++) bits += bitLength(v[c]);
                                    return bits;
                                  }),
                                  0x0000, 0xFFFF};
  uint32_t best = candidates[0];
  uint32_t bestCost = ~0u;
  for (uint32_t mask : candidates) {
    const uint32_t cost = whole(mask);
    if (cost < bestCost || (cost == bestCost && fewerFromAbove(mask, best))) {
      bestCost = cost;
      best = mask;
    }
  }
  for (bool improved = true; improved;) {
    improved = false;
    whole(best);
    tSegmentPart after;
    for (int bit = 0; bit < 16; bit++) {
      const uint32_t mask = best ^ (1u << bit);
      const int i = 15 - bit;
      const uint32_t cost = segmentArrayBytes(joinParts(joinParts(before[i], parts[maskBit(mask, i)][i]), after));
      if (cost < bestCost || (cost == bestCost && fewerFromAbove(mask, best))) {
        bestCost = cost;
        best = mask;
        improved = true;
      }
      after = joinParts(parts[maskBit(best, i)][i], after);
    }
  }
  return best;
}

tBytes encodePatches(tPlane& p, int minor) {
  const uint32_t patches = uint32_t(p.pw / 4) * uint32_t(p.ph / 4);
  checkLimits(p, patches);
  const int n = 16 * p.channels;
  tBitWriter bits;
  tMemoryStream segments;
  tPatch t;
  uint8_t residual[64];
  uint32_t coded[64];
  for (int py = 0; py < p.ph; py += 4) {
    for (int px = 0; px < p.pw; px += 4) {
      loadPatch(p, px, py, t);
      const uint32_t mask = minor == 7 ? chooseMask(t) : chooseSegmentMask(t);
      patchResiduals(t, mask, residual);
      if (minor == 7) {
        bits.writeBits(mask, 16);
        writeResidualBlock(bits, residual, n, true, kAllBlockKinds);
        bits.alignToByte();
      } else {
        segments.writeWord(uint16_t(mask));
        for (int i = 0; i < n; i++) coded[i] = zigzag(residual[i]);
        writeSegmentArray(segments, coded, uint32_t(n));
      }
      settlePadding(p, px, py, mask);
    }
  }
  return minor == 7 ? bits.finish() : segments.bytes();
}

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
      bits.alignToByte();
    }
  }
  return bits.finish();
}

// A coded body and what its header says of it.
struct tBody {
  int width = 0, height = 0;  // real size
  uint32_t patches = 0;
  int minor = 7, bitsPerPixel = 32, colorSpace = csRGB;
  tBytes bytes;
};

tBody codeBody(tPlane& p, int minor, int bitsPerPixel, int colorSpace) {
  tBody b;
  b.width = p.width;
  b.height = p.height;
  const int patch = minor == 8 ? 8 : 4;
  b.patches = uint32_t(p.pw / patch) * uint32_t(p.ph / patch);
  b.minor = minor;
  b.bitsPerPixel = bitsPerPixel;
  b.colorSpace = colorSpace;
  b.bytes = minor == 8 ? encodeBlocks8(p) : encodePatches(p, minor);
  return b;
}

tBytes assemble(const tBody& b, tLz4Level level) {
  const tBytes& body = b.bytes;
  if (body.size() > kP96MaxBody) throw tValueError(format("P96 body of %d bytes is above 16MB", {int64_t(body.size())}));
  tBytes packed = lz4Compress(body, level);
  tMemoryStream out;
  out.writeBlock("LP96", 4);
  out.writeWord(uint16_t(b.width));
  out.writeWord(uint16_t(b.height));
  out.writeWord(uint16_t(b.bitsPerPixel));
  out.writeByte(uint8_t(b.minor));
  out.writeByte(0);
  out.writeDWord(b.patches);
  out.writeDWord(uint32_t(body.size()));
  out.writeDWord(uint32_t(packed.size()));
  out.writeWord(uint16_t(b.colorSpace));
  const uint8_t reserved[6] = {};
  out.writeBlock(reserved, 6);
  out.writeBlock(packed.data(), uint32_t(packed.size()));
  return out.bytes();
}

tBody encodeInSpace(const tPage& page, const tP96Options& o, int colorSpace) {
  const int channels = o.bitsPerPixel == 8 ? 1 : o.bitsPerPixel / 8;
  const tPage* source = &page;
  std::unique_ptr<tPage> converted;
  if (colorSpace != csRGB) {
    converted = page.Clone();
    converted->SetColourSpace(uint8_t(colorSpace));
    source = converted.get();
  }
  const tPage& s = *source;
  tPlane plane = makePlane(s.width, s.height, o.minor == 8 ? 8 : 4, channels, [&](int x, int y, uint8_t* dst) {
    const tColor c = s.pixels[size_t(y) * s.width + size_t(x)];
    dst[0] = c.r;
    if (channels == 1) return;
    dst[1] = c.g;
    dst[2] = c.b;
    if (channels == 4) dst[3] = c.a;
  });
  return codeBody(plane, o.minor, o.bitsPerPixel, colorSpace);
}

// Whether the YCoCg pair gives this page back unchanged.
bool survivesYCoCg(const tPage& page, int bitsPerPixel) {
  std::unique_ptr<tPage> copy = page.Clone();
  copy->SetColourSpace(csYCoCg);
  copy->SetColourSpace(csRGB);
  const size_t n = size_t(page.width) * page.height;
  for (size_t i = 0; i < n; i++) {
    tColor a = page.pixels[i], b = copy->pixels[i];
    if (a.r != b.r || a.g != b.g || a.b != b.b || (bitsPerPixel == 32 && a.a != b.a)) return false;
  }
  return true;
}

// Versions by decoding speed, fastest first: 0.7's packed blocks decode faster than 0.6's
// byte arrays in colour; in grey 0.8's blocks come first.
int decodeRank(const tBody& body) {
  static constexpr int kColour[] = {7, 6}, kGrey[] = {8, 7, 6};
  const int* order = body.bitsPerPixel == 8 ? kGrey : kColour;
  const int n = body.bitsPerPixel == 8 ? 3 : 2;
  for (int i = 0; i < n; i++)
    if (order[i] == body.minor) return i;
  return n;
}

// The candidates of an automatic choice, each with its size at the ranking level; picks the
// smallest, or a faster one when the smallest saves less than fasterWithin of that one's size.
class tVersionChoice {
 public:
  tVersionChoice(double fasterWithin) : fasterWithin(fasterWithin) {}
  void offer(tBody body, size_t size) {
    if (size < smallestSize) {
      smallestSize = size;
      smallest = candidates.size();
    }
    candidates.push_back({std::move(body), size});
  }
  tBytes finish(tLz4Level level, tP96Choice* choice) {
    size_t pick = smallest;
    if (fasterWithin > 0) {
      // Each version stands with its smallest candidate; the fastest whose size the smallest
      // undercuts by less than the share wins.
      std::map<int, size_t> bestOf;
      for (size_t i = 0; i < candidates.size(); i++) {
        auto [it, added] = bestOf.try_emplace(candidates[i].body.minor, i);
        if (!added && candidates[i].size < candidates[it->second].size) it->second = i;
      }
      int bestRank = decodeRank(candidates[pick].body);
      for (const auto& [minor, i] : bestOf) {
        const double saving = double(candidates[i].size - smallestSize);
        if (saving < fasterWithin * double(candidates[i].size) && decodeRank(candidates[i].body) < bestRank) {
          pick = i;
          bestRank = decodeRank(candidates[i].body);
        }
      }
    }
    const tBody& b = candidates[pick].body;
    tBytes file = assemble(b, level);
    if (choice != nullptr) {
      *choice = tP96Choice{b.minor, b.bitsPerPixel, b.colorSpace, file.size(), candidates[smallest].body.minor,
                           candidates[pick].size, smallestSize};
    }
    return file;
  }

 private:
  struct tCandidate {
    tBody body;
    size_t size;
  };
  double fasterWithin;
  std::vector<tCandidate> candidates;
  size_t smallest = 0, smallestSize = SIZE_MAX;
};

}  // namespace

int p96LosslessDepth(const tPage& page) {
  bool grey = true;
  const size_t n = size_t(page.width) * page.height;
  for (size_t i = 0; i < n; i++) {
    const tColor c = page.pixels[i];
    if (c.a != 255) return 32;
    grey = grey && c.r == c.g && c.g == c.b;
  }
  return grey ? 8 : 24;
}

tBytes encodeP96(const tPage& page, const tP96Options& o, tP96Choice* choice) {
  if (o.minor != kP96AutoVersion && (o.minor < 6 || o.minor > 8)) {
    throw tValueError(format("P96 has no version 0.%d", {o.minor}));
  }
  if (o.bitsPerPixel == kP96AutoDepth) {
    tP96Options chosen = o;
    chosen.bitsPerPixel = p96LosslessDepth(page);
    return encodeP96(page, chosen, choice);
  }
  if (o.bitsPerPixel != 8 && o.bitsPerPixel != 24 && o.bitsPerPixel != 32) {
    throw tValueError(format("P96 has no %d bpp images", {o.bitsPerPixel}));
  }
  if (o.minor == 8 && o.bitsPerPixel != 8) throw tValueError("P96 version 0.8 is 8 bpp only");
  if (o.colorSpace < kP96AutoColorSpace || o.colorSpace > csYCoCg) {
    throw tValueError(format("P96 has no colour space %d", {o.colorSpace}));
  }
  if (page.colorSpace != csRGB) throw tValueError("P96 encoder takes pages in colour space 0");
  // Version 0.7 codes most pictures smallest; the byte-aligned arrays of 0.6 repeat more often in
  // flat pictures, and the 8 x 8 blocks of 0.8 suit smooth grey ones.
  std::vector<int> versions = {o.minor};
  if (o.minor == kP96AutoVersion) versions = o.bitsPerPixel == 8 ? std::vector<int>{7, 6, 8} : std::vector<int>{7, 6};
  // Colour spaces apply to colour images only.
  std::vector<int> spaces = {o.bitsPerPixel == 8 ? int(csRGB) : o.colorSpace};
  if (o.bitsPerPixel != 8 && o.colorSpace == kP96AutoColorSpace) {
    spaces = {csRGB, csRedDiff};
    if (survivesYCoCg(page, o.bitsPerPixel)) spaces.push_back(csYCoCg);
  }
  // The choices are ranked at the high level; only the chosen one is compressed at the maximum.
  const tLz4Level rankLevel = o.level == lzMax ? lzHigh : o.level;
  tVersionChoice chooser(o.fasterWithin);
  for (int minor : versions) {
    for (int cs : spaces) {
      tP96Options trial = o;
      trial.minor = minor;
      tBody body = encodeInSpace(page, trial, cs);
      if (versions.size() * spaces.size() == 1) {
        tBytes file = assemble(body, o.level);
        if (choice != nullptr) *choice = tP96Choice{minor, o.bitsPerPixel, cs, file.size(), minor, 0, 0};
        return file;
      }
      const size_t size = assemble(body, rankLevel).size();
      chooser.offer(std::move(body), size);
    }
  }
  return chooser.finish(o.level, choice);
}

tBytes encodeP96_8(const tPage8& page, int minor, double fasterWithin, tP96Choice* choice) {
  if (minor != kP96AutoVersion && (minor < 6 || minor > 8)) {
    throw tValueError(format("P96 has no version 0.%d", {minor}));
  }
  auto encode = [&](int version) {
    tPlane plane = makePlane(page.width, page.height, version == 8 ? 8 : 4, 1, [&](int x, int y, uint8_t* dst) {
      dst[0] = page.pixels[size_t(y) * page.stride + size_t(x)];
    });
    return codeBody(plane, version, 8, csRGB);
  };
  if (minor != kP96AutoVersion) {
    tBytes file = assemble(encode(minor), lzMax);
    if (choice != nullptr) *choice = tP96Choice{minor, 8, csRGB, file.size(), minor, 0, 0};
    return file;
  }
  tVersionChoice chooser(fasterWithin);
  for (int version : {8, 6, 7}) {
    tBody body = encode(version);
    const size_t size = assemble(body, lzHigh).size();
    chooser.offer(std::move(body), size);
  }
  return chooser.finish(lzMax, choice);
}

}  // namespace dustup
