/*
 * Turns one transform-mode file frame at a time into blocks of 1024 stereo sample frames. Loading
 * a frame checks its fixed fields, block types and section lengths, then unpacks the scale factors
 * and both channels' quantised coefficients into member arrays. Each block decode scales one block
 * of those coefficients, runs the switched IMDCT with the overlap kept per channel, and mixes mid
 * and side into left and right. A frame must be fully consumed before the next is loaded, and
 * block types must chain across frames. Malformed data throws tValueError.
 */
#include "audio/a96_v3.h"

#include <algorithm>
#include <cstring>

#include "audio/saturate_avx2.h"
#include "foundation/bits.h"
#include "foundation/debug.h"

namespace dustup {

namespace {

// Room after the scale section's copy: one packed block that starts inside the section can
// reach at most this far past it (256 fields of 16 bits plus its header), so the bit reader
// never meets the copy's end and a block that runs past the section is seen by the length check.
constexpr uint32_t kScalePadding = 256 * 2 + 16;

[[noreturn]] void fail(const char* message) { throw tValueError(message); }

#if defined(__x86_64__)
// a96MidSide for the block's 1024 sample frames, eight at a time: the saturated sums packed to
// 16 bits with saturation, then left and right interleaved.
__attribute__((target("avx2"))) void mixVector(const int32_t* mid, const int32_t* side, tStereoFrame* dest) {
  // The pack leaves four lefts and then four rights in each 128-bit lane, so within a lane bytes
  // 0-1 pair with bytes 8-9, 2-3 with 10-11 and so on. Frames 0-3 stay in the low lane and 4-7 in
  // the high one, so no cross-lane permute is needed.
  const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2,
                                              3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  for (int i = 0; i < kA96Coefficients; i += 8) {
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mid + i));
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(side + i));
    const __m256i packed = _mm256_packs_epi32(addSaturated32(m, s), subSaturated32(m, s));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest + i), _mm256_shuffle_epi8(packed, interleave));
  }
}
#endif

void mix([[maybe_unused]] bool vector, const int32_t* mid, const int32_t* side, tStereoFrame* dest) {
#if defined(__x86_64__)
  if (vector) {
    mixVector(mid, side, dest);
    return;
  }
#endif
  for (int i = 0; i < kA96Coefficients; i++) dest[i] = a96MidSide(mid[i], side[i]);
}

}  // namespace

// A short sequence is entered through long-start and left through long-stop, so long, long-start,
// short, short, long-stop, long passes while long followed by short does not. The default case is
// long-stop.
bool a96ValidTransition(uint8_t previous, uint8_t next) {
  switch (previous) {
    case btLong:
      return next == btLong || next == btLongStart;
    case btLongStart:
      return next == btShort;
    case btShort:
      return next == btShort || next == btLongStop;
    default:
      return next == btLong;
  }
}

tA96V3Decoder::tA96V3Decoder(const uint8_t* profiles) : profileTables(profiles) {
  imdctInit(longCtx, 1024);
  imdctInit(shortCtx, 128);
  imdct = std::make_unique<tImdctSwitched>(longCtx, shortCtx);
  vectorMix = imdctVectorPathAvailable();
  reset();
}

// Asking for the vector paths is combined with the processor check, because mixVector is compiled
// for AVX2 and must not run without it.
void tA96V3Decoder::setVectorPaths(bool on) {
  longCtx.vectorPath = shortCtx.vectorPath = vectorMix = on && imdctVectorPathAvailable();
  tans.setFastPath(on);
}

// Zero counts make the old coefficients unreachable, so only the overlap is cleared. With
// previousType 0 the first block must be long or long-start, and profile -1 lets the next frame
// choose its profile.
void tA96V3Decoder::reset() {
  blockCount = 0;
  blocksRead = 0;
  profile = -1;
  previousType = 0;
  checkTransitions = true;
  std::memset(overlap, 0, sizeof overlap);
}

// After a jump the predecessor's type is unknown, so one transition goes unchecked; loadFrame
// turns the check back on after the first block it reads.
void tA96V3Decoder::restart() {
  reset();
  checkTransitions = false;
}

// The profile number is stored last, so a refused profile leaves it at -1 and the next frame tries
// to load again.
void tA96V3Decoder::loadProfile(int p) {
  if (p < 0 || p >= kA96Profiles) throw tValueError::createFmt("LA96 transform: invalid profile %d", {p});
  const uint8_t* tables = (profileTables != nullptr ? profileTables : a96TransformProfiles()) +
                          size_t(p) * kA96ProfileBytes;
  // Band ends from the band map: each band ends where the map first differs from it.
  const uint8_t* bandMap = tables + kA96BandMapAt;
  int pos = 0;
  for (int band = 0; band < kA96Bands; band++) {
    while (pos < kA96Coefficients && bandMap[pos] == band) pos++;
    // A band number missing from the map gives an empty band, and a number out of order stops the
    // scan, so pos then falls short of 1024 and the profile is refused.
    bandEnd[band] = pos;
  }
  // Tables the symbol loop could not index safely are refused here, once.
  bool sound = pos == kA96Coefficients;
  for (int i = 0; i < kA96Contexts; i++) sound = sound && tables[kA96SelectionAt + i] < kA96Tables;
  for (int h = 0; h < kA96RunSymbols; h++) sound = sound && tables[kA96RunLengthAt + h] > 0;
  // The symbol's low nibble is the count r of bits added to the next-state base, so base + 2^r - 1
  // must stay a valid state: with r = 3, base 248 reaches 255 and passes, while 249 would reach
  // 256.
  for (int s = 0; s < kA96Tables * kA96States; s++) {
    const int r = tables[kA96SymbolAt + s] & 15;
    sound = sound && r <= kA96StateBits && tables[kA96NextStateAt + s] + (1 << r) - 1 <= 255;
  }
  if (!sound) throw tValueError::createFmt("LA96 transform: invalid profile %d", {p});
  tans.setProfile(tables, bandEnd);
  profile = p;
}

void tA96V3Decoder::loadFrame(const uint8_t* payload, uint32_t length, uint8_t flags, uint8_t quant1,
                              uint8_t quant2) {
  if (blocksRemaining() != 0) fail("LA96 transform: previous file frame is not consumed");
  if ((flags & 0xFC) != 0) fail("LA96 transform: reserved frame flags are not zero");
  const int p = flags & 3;
  if (p == 3) fail("LA96 transform: reserved profile");
  if (quant1 != 0 || quant2 != 0) fail("LA96 transform: reserved quant fields are not zero");
  if (profile == -1) {
    loadProfile(p);
  } else if (p != profile) {
    fail("LA96 transform: profile changes between frames");
  }
  if (length < 10) fail("LA96 transform: frame payload too short");
  const int count = payload[0];
  const uint32_t scaleLength = uint32_t(payload[1] | payload[2] << 8);
  const uint32_t midLength = uint32_t(payload[3] | payload[4] << 8);
  const uint32_t sideLength = uint32_t(payload[5] | payload[6] << 8);
  if (count < 1 || count > kA96MaxTransformBlocks) fail("LA96 transform: invalid block count");
  // Two bits per block, rounded up to whole bytes: 5 blocks need (10 + 7) / 8 = 2 bytes.
  const uint32_t typeBytes = uint32_t(2 * count + 7) / 8;
  // Requiring an exact sum before the type bytes are read keeps every section pointer below inside
  // the payload.
  if (7 + typeBytes + scaleLength + midLength + sideLength != length) {
    fail("LA96 transform: frame section lengths do not add up");
  }
  const uint8_t* types = payload + 7;
  // With 5 blocks the last type byte holds one type, so its upper six bits must be zero.
  if (count % 4 != 0 && (types[typeBytes - 1] >> (2 * (count % 4))) != 0) {
    fail("LA96 transform: nonzero block-type padding");
  }
  for (int i = 0; i < count; i++) {
    const uint8_t type = (types[i / 4] >> (2 * (i % 4))) & 3;
    if (checkTransitions && !a96ValidTransition(previousType, type)) {
      fail("LA96 transform: invalid block transition");
    }
    blockTypes[i] = type;
    previousType = type;
    checkTransitions = true;
  }
  const uint8_t* section = types + typeBytes;
  readScales(section, scaleLength, count);
  section += scaleLength;
  readCoefficients(section, midLength, count, coefficients[0]);
  section += midLength;
  readCoefficients(section, sideLength, count, coefficients[1]);
  // The frame is taken only once every section decoded.
  blockCount = count;
  blocksRead = 0;
}

// Both channels' scale factors share one bit stream, mid first. Each starts with a 5-bit absolute
// value, followed by packed zigzag deltas in groups of up to 256.
void tA96V3Decoder::readScales(const uint8_t* data, uint32_t length, int count) {
  if (length == 0) fail("LA96 transform: empty scale stream");
  scaleStream.clear();
  scaleStream.setSize(length + kScalePadding);
  std::memcpy(scaleStream.data, data, length);
  std::memset(scaleStream.data + length, 0, kScalePadding);
  scaleStream.seek(0);
  tBitReader reader;
  initBitReader(reader, scaleStream);
  const uint64_t limit = uint64_t(length) * 8;
  // The reader fetches ahead, so the bits it still holds are subtracted from the stream position
  // to get the bits really used.
  auto consumed = [&] { return uint64_t(reader.stream->position) * 8 - uint64_t(reader.bitCount); };
  uint16_t values[256];
  for (int c = 0; c < 2; c++) {
    int8_t(*sf)[kA96Bands] = scales[c];
    if (consumed() + 5 > limit) fail("LA96 transform: scale stream overrun");
    // Five bits give 0..31, which maps exactly onto -4..27, so this value needs no range check.
    sf[0][0] = int8_t(int(readBits(reader, 5)) + kA96ScaleMin);
    int index = 1;
    const int total = kA96Bands * count;
    while (index < total) {
      // The largest frame, 64 blocks, has 1536 factors per channel; after the absolute one, 1535
      // deltas remain, read as five groups of 256 and one of 255.
      const int n = std::min(256, total - index);
      // A block that would start past the data is an overrun, not a block of zero bits.
      if (consumed() >= limit) fail("LA96 transform: scale stream overrun");
      readPackedBlock(reader, values, n, false, kNoSparseBlocks);
      if (consumed() > limit) fail("LA96 transform: scale stream overrun");
      for (int k = 0; k < n; k++, index++) {
        const int b = index / kA96Bands, band = index % kA96Bands;
        const int32_t delta = int32_t((values[k] >> 1) ^ -(values[k] & 1));
        // The first block predicts each band from the band below it, later blocks from the same
        // band one block earlier: index 27 is block 1, band 3, and builds on block 0, band 3.
        // Starting at index 1 keeps band - 1 from going negative.
        const int32_t v = (b == 0 ? sf[0][band - 1] : sf[b - 1][band]) + delta;
        if (v < kA96ScaleMin || v > kA96ScaleMax) fail("LA96 transform: scale factor out of range");
        sf[b][band] = int8_t(v);
      }
    }
  }
  const uint64_t used = consumed();
  if (used > limit) fail("LA96 transform: scale stream overrun");
  // Leftover bits must be zero: after 13 used bits, the top three bits of byte 1 are tested here
  // and the loop goes on from byte 2.
  bool zero = (used % 8 == 0) || (data[used / 8] >> (used % 8)) == 0;
  for (uint64_t i = (used + 7) / 8; i < length; i++) zero = zero && data[i] == 0;
  if (!zero) fail("LA96 transform: nonzero scale padding");
}

// The section is the coded bits, padded to a byte, plus eight zero guard bytes.
void tA96V3Decoder::readCoefficients(const uint8_t* data, uint32_t length, int count, int16_t* out) {
  if (length < 8) fail("LA96 transform: coefficient stream too short");
  for (uint32_t i = length - 8; i < length; i++) {
    if (data[i] != 0) fail("LA96 transform: coefficient guard is not zero");
  }
  uint64_t bits = 0;
  if (tans.decode(data, length, count, out, bits) != tTansResult::ok) {
    fail("LA96 transform: invalid coefficient stream");
  }
  // 21 coded bits take 3 bytes, so the section must be exactly 11 bytes long.
  if ((bits + 7) / 8 + 8 != length) fail("LA96 transform: coefficient section length is not exact");
  if (bits % 8 != 0 && (data[bits / 8] >> (bits % 8)) != 0) {
    fail("LA96 transform: nonzero coefficient padding");
  }
}

void tA96V3Decoder::dequantise(int channel, int32_t* x) const {
  const int b = blocksRead;
  const int16_t* q = coefficients[channel] + size_t(b) * kA96Coefficients;
  const int8_t* sf = scales[channel][b];
  int start = 0;
  for (int band = 0; band < kA96Bands; band++) {
    const int end = bandEnd[band];
    const int f = sf[band];
    if (f < 0) {
      // Adding half the divisor before the arithmetic shift rounds halves upward: with f = -2, 6
      // becomes 8 >> 2 = 2 and -6 becomes -4 >> 2 = -1.
      const int32_t round = 1 << (-f - 1);
      for (int i = start; i < end; i++) x[i] = (q[i] + round) >> -f;
    } else if (f <= 16) {
      // Up to f = 16 no 16-bit value can overflow, since -32768 * 2^16 is exactly -2^31. The
      // unsigned shift avoids shifting a negative number.
      for (int i = start; i < end; i++) x[i] = int32_t(uint32_t(int32_t(q[i])) << f);
    } else {
      // Larger factors can overflow, so each value is tested: at f = 17 only -16384..16383 fits.
      for (int i = start; i < end; i++) {
        if (!a96Dequantise(q[i], f, x[i])) fail("LA96 transform: dequantized coefficient overflow");
      }
    }
    start = end;
  }
}

// Both channels are dequantised before either overlap changes, so an overflow throws with the
// overlap state and blocksRead untouched. A null dest still runs the transform, because the next
// block needs the overlap this one leaves.
void tA96V3Decoder::decodeBlock(tStereoFrame* dest) {
  if (blocksRemaining() <= 0) fail("LA96 transform: no transform block loaded");
  alignas(16) int32_t x[2][kA96Coefficients];
  dequantise(0, x[0]);
  dequantise(1, x[1]);
  const uint8_t type = blockTypes[blocksRead];
  imdct->overlapAdd(type, x[0], overlap[0], output[0]);
  imdct->overlapAdd(type, x[1], overlap[1], output[1]);
  if (dest != nullptr) mix(vectorMix, output[0], output[1], dest);
  blocksRead++;
}

// Asking whether a long block could follow accepts a last block of long or long-stop and refuses
// long-start or short.
void tA96V3Decoder::finish() {
  if (blocksRemaining() != 0) fail("LA96 transform: transform blocks remain unread");
  if (!a96ValidTransition(previousType, btLong)) fail("LA96 transform: stream ends inside a short-block sequence");
}

}  // namespace dustup
