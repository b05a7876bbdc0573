/*
 * Encodes a sound into A96 frames in the delta or predictive mode and passes the transform mode on
 * to its own encoder. The input is first decoded to float left and right signals; writeFrames then
 * codes one fixed-size frame at a time into a payload of its own and puts an 8-byte header before
 * it. The predictive coder works by trial: it costs stereo forms, integrating modes and LPC
 * filters in bits and keeps the cheapest, so the bit counts must match what is written. encodeA96
 * adds a header area and a directory of frame positions, which it fills in last; encodeA96Raw
 * writes bare frames.
 */
#include "audio_encode/a96_encode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "audio/a96_codec.h"
#include "audio_encode/a96_transform_encode.h"
#include "compression_encode/bits_encode.h"
#include "foundation/bits.h"
#include "foundation/debug.h"

namespace dustup {

namespace {

constexpr int kChunks = kA96FrameSize / kA96ChunkSize;

// ---------------------------------------------------------------------------------------------
// Input: the sound as float left/right frames, frame by frame.

}  // namespace

tA96Input a96ReadInput(const tSound& sound) {
  tA96Input in;
  in.length = sound.length;
  // Rejected before the resizes, where a negative length would turn into a huge size.
  if (sound.length <= 0) throw tValueError("LA96: empty stream");
  if (bytesPerFrame(sound.format) == 0) throw tValueError("A96 encoder: the sound has no sample format");
  in.stereo = sound.format == sf16Stereo || sound.format == sf8Stereo;
  in.left.resize(size_t(sound.length));
  in.right.resize(size_t(sound.length));
  for (int32_t i = 0; i < sound.length; i++) {
    float l = 0, r = 0;
    soundFrame(sound, i, l, r);
    in.left[size_t(i)] = l;
    in.right[size_t(i)] = r;
  }
  return in;
}

namespace {

// The 1024 frames of frame f, the tail held at the last sample.
void frameSignal(const tA96Input& in, int32_t f, float* l, float* r) {
  // Every frame is coded at full size, so the last one needs filling: with 1500 samples, frame 1
  // takes 1024 to 1499 and then repeats sample 1499. Holding the value avoids a jump to zero that
  // would cost bits.
  int32_t first = f * kA96FrameSize;
  for (int i = 0; i < kA96FrameSize; i++) {
    int32_t k = std::min(first + i, in.length - 1);
    l[i] = in.left[size_t(k)];
    r[i] = in.right[size_t(k)];
  }
}

// ---------------------------------------------------------------------------------------------
// cmPredictive.

int8_t quantize(float v, int shift) {
  // Rounds to the nearest step of 2^shift. The clamp matters when the shift has reached its limit
  // of 14 and the value still does not fit.
  float q = std::nearbyint(v / float(1 << shift));
  return int8_t(std::clamp(q, -128.0f, 127.0f));
}

// Finds the finest step at which the peak still rounds to at most 127: a peak of 1000 gives 250 at
// shift 2 and 125 at shift 3, so 3 is chosen. minShift sets a floor that makes the coding coarser
// and smaller.
int smallestShift(const float* v, int count, int minShift) {
  float peak = 0;
  for (int i = 0; i < count; i++) peak = std::max(peak, std::fabs(v[i]));
  int s = std::clamp(minShift, 0, 14);
  while (s < 14 && std::nearbyint(peak / float(1 << s)) > 127.0f) s++;
  return s;
}

// An LPC predictor for one channel of a frame; order 0 means none. headerBits must agree with the
// fields encodePredictiveFrame writes: order 4 costs 3 + 4 + 48 = 55 bits.
struct tFilter {
  int order = 0;
  int shift = 0;
  std::array<int16_t, 8> coef{};
  int headerBits() const { return 3 + (order > 0 ? 4 + 12 * order : 0); }
};

// One channel of one chunk, coded: the chosen mode, shift, start value and the residual codes.
struct tCodedChunk {
  // Modes 0 to 3 integrate and 4 is LPC. Only the first four store a start value, hence the
  // conditional 8 in bits(), which leaves out the stereo flag shared by both channels.
  tA96ChunkParams params;
  std::array<uint8_t, kA96ChunkSize> codes{};  // signed residuals, two's complement
  int blockBits = 0;
  int bits() const { return 4 + 3 + (params.mode < 4 ? 8 : 0) + blockBits; }
};

// The cheapest of the integrating modes 0..3 for 256 8-bit values.
tCodedChunk integratingChunk(const int8_t* x, int shift) {
  tCodedChunk best;
  // Larger than any real cost, so mode 0 is always taken first. The strict comparison below then
  // keeps the lower mode on a tie.
  int bestBits = 1 << 30;
  int8_t d[kA96ChunkSize];
  std::memcpy(d, x, sizeof d);
  for (int m = 0; m < 4; m++) {
    tCodedChunk c;
    c.params.shift = shift;
    c.params.mode = m;
    // Differences are taken in place from the end down, so d[i - 1] is still the old value: 10,
    // 12, 15 becomes 10, 2, 3 and then 10, -8, 1. Wrapping at 8 bits loses nothing, because the
    // sums that undo it wrap too: -100 to 100 is stored as -56.
    if (m > 0) {
      // One more difference (zero before the chunk): undoes one running sum.
      for (int i = kA96ChunkSize - 1; i > 0; i--) d[i] = int8_t(uint8_t(d[i] - d[i - 1]));
    }
    // The first value has only zero before it, so differencing never changes it. It travels as the
    // start value, and its code is set to 0.
    c.params.init = d[0];
    c.codes[0] = 0;
    for (int i = 1; i < kA96ChunkSize; i++) c.codes[size_t(i)] = uint8_t(d[i]);
    c.blockBits = residualBlockBits(c.codes.data(), kA96ChunkSize, true, kAllBlockKinds);
    if (c.bits() < bestBits) {
      bestBits = c.bits();
      best = c;
    }
  }
  return best;
}

// Predicts each value from the quantized values before it in the same chunk. No start value is
// stored, so the first values are coded against the zeros assumed before the chunk.
tCodedChunk lpcChunk(const int8_t* x, int shift, const tFilter& filter) {
  tCodedChunk c;
  c.params.shift = shift;
  c.params.mode = 4;
  for (int i = 0; i < kA96ChunkSize; i++) {
    int32_t p = a96Predict(x, i, filter.order, filter.shift, filter.coef.data());
    // Only the low 8 bits of the difference are kept, which is enough to restore x by adding the
    // prediction modulo 256: x = -5 with a prediction of 3 gives 0xF8.
    c.codes[size_t(i)] = uint8_t(uint32_t(x[i]) - uint32_t(p));
  }
  c.blockBits = residualBlockBits(c.codes.data(), kA96ChunkSize, true, kAllBlockKinds);
  return c;
}

// Codes 256 8-bit values in the cheapest mode; LPC only when the channel has a filter.
tCodedChunk codeChunk(const int8_t* x, int shift, const tFilter& filter) {
  // The integrating result is the fallback and wins ties, so LPC is used only where it saves bits.
  tCodedChunk best = integratingChunk(x, shift);
  if (filter.order > 0) {
    tCodedChunk lpc = lpcChunk(x, shift, filter);
    if (lpc.bits() < best.bits()) best = lpc;
  }
  return best;
}

// LPC analysis of one channel over the frame's chunks, for the given order. The filter restarts
// at every chunk with zeros before it, so the normal equations sum within chunks over exactly
// the residuals the decoder will see, start-up included (the autocorrelation form with its edge
// bias makes poor predictors of the low, smooth signals music is made of).
struct tCovariance {
  // phi[i][j] is the sum of x[n - i] * x[n - j] over the frame's chunks, for lags 0 to 8.
  double phi[9][9] = {};
};

// The sums do not depend on the order: one matrix serves every order's equations.
tCovariance covariance(const int8_t (*x)[kA96ChunkSize]) {
  tCovariance c;
  for (int k = 0; k < kChunks; k++) {
    for (int i = 0; i <= 8; i++) {
      for (int j = i; j <= 8; j++) {
        int64_t sum = 0;
        // Starting at n = j skips only products that are zero: for lags 1 and 3, n = 2 would need
        // the value at -1, before the chunk. This is why j, the larger lag, sets the start.
        for (int n = j; n < kA96ChunkSize; n++) sum += int32_t(x[k][n - i]) * int32_t(x[k][n - j]);
        c.phi[i][j] += double(sum);
      }
    }
  }
  for (int i = 0; i <= 8; i++) {
    // Only the half with j >= i was summed; the matrix is symmetric, so the rest is copied.
    for (int j = 0; j < i; j++) c.phi[i][j] = c.phi[j][i];
  }
  return c;
}

// Derives the predictor of the given order from the sums. When no usable one exists it returns a
// filter of order 0, which bestFilter recognizes because the order differs from the one it asked
// for.
tFilter analyse(const tCovariance& cov, int order) {
  tFilter f;
  if (order == 0) return f;
  const auto& phi = cov.phi;
  // Solve sum_j phi[i][j] a[j] = phi[0][i] for i, j = 1..order by elimination with pivoting.
  double m[8][9];
  double trace = 0;
  for (int i = 1; i <= order; i++) trace += phi[i][i];
  // A zero trace means that the lagged values are all zero, as in silence, and there is nothing to
  // solve.
  if (trace <= 0) return f;
  for (int i = 0; i < order; i++) {
    for (int j = 0; j < order; j++) m[i][j] = phi[i + 1][j + 1];
    // A tiny addition to the diagonal, 0.001 for a trace of 1000000, keeps equations solvable when
    // the lagged signals depend on each other.
    m[i][i] += 1e-9 * trace;
    m[i][order] = phi[0][i + 1];
  }
  for (int c = 0; c < order; c++) {
    int pivot = c;
    for (int r = c + 1; r < order; r++) {
      if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
    }
    if (std::fabs(m[pivot][c]) < 1e-12) return tFilter{};
    for (int j = 0; j <= order; j++) std::swap(m[c][j], m[pivot][j]);
    // Clears the column above and below the pivot, so the system ends up diagonal and each
    // coefficient is one division, without back substitution.
    for (int r = 0; r < order; r++) {
      if (r == c) continue;
      double factor = m[r][c] / m[c][c];
      for (int j = c; j <= order; j++) m[r][j] -= factor * m[c][j];
    }
  }
  double a[9] = {};
  for (int i = 0; i < order; i++) a[i + 1] = m[i][order] / m[i][i];
  double peak = 0;
  for (int j = 1; j <= order; j++) peak = std::max(peak, std::fabs(a[j]));
  // Coefficients are stored as 12-bit signed integers, so a value this large would not fit even at
  // shift 0.
  if (!(peak < 2047.0)) return tFilter{};
  // Takes the largest shift, hence the finest precision, at which the peak still fits: 1.8 scales
  // to 3686 at shift 11 and to 1843 at shift 10, so 10 is used. The limit of 15 is what the 4-bit
  // field can hold.
  int shift = 15;
  while (shift > 0 && std::nearbyint(peak * double(1 << shift)) > 2047) shift--;
  f.order = order;
  f.shift = shift;
  for (int j = 1; j <= order; j++) {
    f.coef[size_t(j - 1)] = int16_t(std::clamp(std::nearbyint(a[j] * double(1 << shift)), -2048.0, 2047.0));
  }
  return f;
}

// One stereo representation of a frame: per chunk, two quantized 8-bit channels and shifts.
struct tRepresentation {
  // Indexed by channel, chunk and sample. Channel 0 is mid, left or the mono signal; channel 1 is
  // side or right, and zeros for mono.
  int8_t x[2][kChunks][kA96ChunkSize];
  int shift[2][kChunks];
};

void represent(const float* l, const float* r, bool midSide, bool mono, int minShift,
               tRepresentation& rep) {
  float a[kA96ChunkSize], b[kA96ChunkSize];
  for (int k = 0; k < kChunks; k++) {
    for (int i = 0; i < kA96ChunkSize; i++) {
      float L = l[k * kA96ChunkSize + i], R = r[k * kA96ChunkSize + i];
      if (mono) {
        a[i] = L;
        b[i] = 0;
      } else if (midSide) {
        // Halving keeps both signals within the input's range, and their sum and difference
        // restore it: 100 and 60 give mid 80 and side 20.
        a[i] = (L + R) * 0.5f;
        b[i] = (L - R) * 0.5f;
      } else {
        a[i] = L;
        b[i] = R;
      }
    }
    // Shifts are chosen per channel and per chunk, so a quiet chunk keeps fine steps beside a loud
    // one.
    rep.shift[0][k] = smallestShift(a, kA96ChunkSize, minShift);
    rep.shift[1][k] = smallestShift(b, kA96ChunkSize, minShift);
    for (int i = 0; i < kA96ChunkSize; i++) {
      rep.x[0][k][i] = quantize(a[i], rep.shift[0][k]);
      rep.x[1][k][i] = quantize(b[i], rep.shift[1][k]);
    }
  }
}

// The filter of each order that codes the channel smallest, with its cost.
tFilter bestFilter(const int8_t (*x)[kA96ChunkSize], const int* shifts, int& bitsOut) {
  tFilter best;
  int bestBits = 1 << 30;
  // The integrating modes do not depend on the filter: cost them once.
  int integrating[kChunks];
  for (int k = 0; k < kChunks; k++) integrating[k] = integratingChunk(x[k], shifts[k]).bits();
  const tCovariance cov = covariance(x);
  // Only even orders are tried, since the stream stores half the order. A larger order must earn
  // its header: order 8 costs 103 bits against 3 for none.
  for (int order = 0; order <= 8; order += 2) {
    tFilter f = analyse(cov, order);
    // The solver gave up on this order. Order 0 always passes, so there is always a result.
    if (f.order != order) continue;
    int bits = f.headerBits();
    for (int k = 0; k < kChunks; k++) {
      // Makes the same choice per chunk that codeChunk will make, so the total reflects the modes
      // really used.
      bits += order == 0 ? integrating[k] : std::min(integrating[k], lpcChunk(x[k], shifts[k], f).bits());
    }
    if (bits < bestBits) {
      bestBits = bits;
      best = f;
    }
  }
  bitsOut = bestBits;
  return best;
}

// Codes one frame in three steps: quantize the stereo forms, choose the filters for the frame,
// then pick stereo form and mode for each chunk. The filters are written ahead of all chunks.
tBytes encodePredictiveFrame(const float* l, const float* r, bool mono, int minShift,
                                           tA96EncodeStats& stats) {
  tBitWriter sink;
  tRepresentation ms, lr;
  represent(l, r, true, mono, minShift, ms);
  const int channels = mono ? 1 : 2;
  tFilter filters[2];
  if (mono) {
    int bits;
    filters[0] = bestFilter(ms.x[0], ms.shift[0], bits);
  } else {
    // Filters are per frame, the stereo form per chunk: take the filters from whichever form
    // codes the whole frame smaller.
    represent(l, r, false, false, minShift, lr);
    int msBits[2], lrBits[2];
    tFilter msF[2], lrF[2];
    for (int c = 0; c < 2; c++) {
      msF[c] = bestFilter(ms.x[c], ms.shift[c], msBits[c]);
      lrF[c] = bestFilter(lr.x[c], lr.shift[c], lrBits[c]);
    }
    bool useMs = msBits[0] + msBits[1] <= lrBits[0] + lrBits[1];
    filters[0] = useMs ? msF[0] : lrF[0];
    filters[1] = useMs ? msF[1] : lrF[1];
  }
  for (int c = 0; c < channels; c++) {
    const tFilter& f = filters[c];
    sink.writeBits(uint32_t(f.order / 2), 3);
    if (f.order > 0) {
      sink.writeBits(uint32_t(f.shift), 4);
      // The mask keeps the 12-bit two's complement form: -3 is written as 0xFFD.
      for (int k = 0; k < f.order; k++) sink.writeBits(uint32_t(f.coef[size_t(k)]) & 0xFFF, 12);
    }
  }
  for (int k = 0; k < kChunks; k++) {
    tCodedChunk msc[2], lrc[2];
    // The large start value keeps mono chunks from ever being taken as independent, since no
    // left/right form is coded for them.
    int msBits = 0, lrBits = 1 << 30;
    for (int c = 0; c < channels; c++) {
      // Both forms are coded with the same filters, even though these were derived from only one
      // of them, because the frame has room for a single set.
      msc[c] = codeChunk(ms.x[c][k], ms.shift[c][k], filters[c]);
      msBits += msc[c].bits();
    }
    if (!mono) {
      lrBits = 0;
      for (int c = 0; c < 2; c++) {
        lrc[c] = codeChunk(lr.x[c][k], lr.shift[c][k], filters[c]);
        lrBits += lrc[c].bits();
      }
    }
    const bool independent = lrBits < msBits;
    // Mono frames carry no stereo flag, so a reader must know the stream type before it can parse
    // the chunks.
    if (!mono) sink.writeBits(independent ? 1 : 0, 1);
    if (!independent) stats.midSideChunks++;
    const tCodedChunk* chosen = independent ? lrc : msc;
    for (int c = 0; c < channels; c++) {
      const tCodedChunk& cc = chosen[c];
      sink.writeBits(uint32_t(cc.params.shift), 4);
      sink.writeBits(uint32_t(cc.params.mode), 3);
      if (cc.params.mode < 4) sink.writeBits(unzigzag8(cc.params.init), 8);
      if (cc.params.mode == 4) stats.lpcChunks++;
      // The block flags must stay the same as in the costing calls, or the choices above would
      // compare sizes that are not written.
      writeResidualBlock(sink, cc.codes.data(), kA96ChunkSize, true, kAllBlockKinds);
    }
  }
  stats.payloadBits += int64_t(sink.bitLength());
  return sink.finish();
}

// ---------------------------------------------------------------------------------------------
// cmDelta: the mid and side signals, companded to 8 bits by the square law, as running deltas.

struct tExpandTable {
  // Expansions of 0 to 127 only; compand handles negative values by sign. Its binary search relies
  // on the entries ascending.
  std::array<int32_t, 128> v{};
  tExpandTable() {
    for (int i = 0; i < 128; i++) v[size_t(i)] = a96ExpandDelta(int8_t(i));
  }
};
const tExpandTable kExpand;

// The 8-bit value whose expansion comes nearest to t (in units of the channel's shift).
int8_t compand(float t) {
  float m = std::fabs(t);
  // The entries are integers, so the first one not below the rounded-up magnitude and the one
  // before it enclose m; the nearer is taken, the lower on a tie. Magnitudes beyond the table end
  // at 127, so -128 is never produced.
  auto it = std::lower_bound(kExpand.v.begin(), kExpand.v.end(), int32_t(std::ceil(m)));
  int hi = int(it - kExpand.v.begin());
  if (hi > 127) hi = 127;
  int lo = std::max(hi - 1, 0);
  int best = std::fabs(float(kExpand.v[size_t(lo)]) - m) <= std::fabs(float(kExpand.v[size_t(hi)]) - m) ? lo : hi;
  return int8_t(t < 0 ? -best : best);
}

// Like smallestShift, but with one shift for the whole frame and a limit of 2047: a peak of 10000
// gives 2500 at shift 2 and 1250 at shift 3, so 3 is chosen.
int deltaShift(const float* v, int minShift) {
  float peak = 0;
  for (int i = 0; i < kA96FrameSize; i++) peak = std::max(peak, std::fabs(v[i]));
  int s = std::clamp(minShift, 0, 14);
  while (s < 14 && peak / float(1 << s) > 2047.0f) s++;
  return s;
}

// Codes one frame as mid and side. The two shifts are returned through sa and sb because they
// belong in the frame header, not in the payload.
tBytes encodeDeltaFrame(const float* l, const float* r, int minShift, int& sa, int& sb,
                                      tA96EncodeStats& stats) {
  float mid[kA96FrameSize], side[kA96FrameSize];
  for (int i = 0; i < kA96FrameSize; i++) {
    mid[i] = (l[i] + r[i]) * 0.5f;
    side[i] = (l[i] - r[i]) * 0.5f;
  }
  sa = deltaShift(mid, minShift);
  sb = deltaShift(side, minShift);
  int8_t a[kA96FrameSize], b[kA96FrameSize];
  for (int i = 0; i < kA96FrameSize; i++) {
    // Each value is companded from the signal itself and the deltas are taken between the results,
    // so summing them gives these values exactly and rounding errors do not build up.
    a[i] = compand(mid[i] / float(1 << sa));
    b[i] = compand(side[i] / float(1 << sb));
  }
  // Each code is the step to the next value, taken as the signed 8-bit difference.
  uint16_t codeA[kA96FrameSize], codeB[kA96FrameSize];
  for (int i = 0; i < kA96FrameSize; i++) {
    // The first code is 0, as the start value is written separately.
    int8_t pa = i == 0 ? a[0] : a[i - 1], pb = i == 0 ? b[0] : b[i - 1];
    // The step wraps to 8 bits and is then sign-extended to 16: from 100 to -100 is -200, stored
    // as 56, and 100 + 56 wraps back to -100.
    codeA[i] = uint16_t(int16_t(int8_t(uint8_t(a[i] - pa))));
    codeB[i] = uint16_t(int16_t(int8_t(uint8_t(b[i] - pb))));
  }
  tBitWriter sink;
  sink.writeBits(unzigzag8(a[0]), 8);
  sink.writeBits(unzigzag8(b[0]), 8);
  for (int k = 0; k < kChunks; k++) {
    writePackedBlock(sink, codeA + k * kA96ChunkSize, kA96ChunkSize, true, kAllBlockKinds);
    writePackedBlock(sink, codeB + k * kA96ChunkSize, kA96ChunkSize, true, kAllBlockKinds);
  }
  stats.payloadBits += int64_t(sink.bitLength());
  return sink.finish();
}

// ---------------------------------------------------------------------------------------------

void writeFrame(tStream& out, const tBytes& payload, uint8_t b4, uint8_t b6, uint8_t b7) {
  // The header stores the payload size in 16 bits.
  if (payload.size() > 0xFFFF) throw tValueError("A96 encoder: frame payload does not fit 64 KiB");
  uint8_t h[8] = {uint8_t(kA96FrameMagic & 0xFF), uint8_t(kA96FrameMagic >> 8),
                  uint8_t(payload.size() & 0xFF), uint8_t(payload.size() >> 8), b4, 0, b6, b7};
  out.writeBlock(h, 8);
  if (!payload.empty()) out.writeBlock(payload.data(), uint32_t(payload.size()));
}

// Frames only; the directory, when wanted, records each frame's position.
tA96EncodeStats writeFrames(const tA96Input& in, tStream& out, tA96CodingMode mode, uint8_t streamType,
                            int minShift, std::vector<uint32_t>* positions) {
  tA96EncodeStats stats;
  stats.samples = in.length;
  // Rounds up to whole frames, so 1500 samples make 2. The sum is done in 64 bits because it could
  // overflow for a length near the 32-bit limit.
  const int32_t frames = int32_t((int64_t(in.length) + kA96FrameSize - 1) / kA96FrameSize);
  stats.frames = frames;
  std::vector<float> l(kA96FrameSize), r(kA96FrameSize);
  for (int32_t f = 0; f < frames; f++) {
    frameSignal(in, f, l.data(), r.data());
    // Taken before the frame is written, so the entry points at its header.
    if (positions) positions->push_back(out.position);
    if (mode == cmDelta) {
      int sa, sb;
      auto payload = encodeDeltaFrame(l.data(), r.data(), minShift, sa, sb, stats);
      // The header bytes depend on the mode: delta frames put their two shifts in the last two,
      // while predictive frames put the stream type in the fifth and zeros there.
      writeFrame(out, payload, 0, uint8_t(sa), uint8_t(sb));
    } else {
      bool mono = streamType == stOneSlotMono;
      auto payload = encodePredictiveFrame(l.data(), r.data(), mono, minShift, stats);
      writeFrame(out, payload, streamType, 0, 0);
    }
  }
  return stats;
}

}  // namespace

void writeA96HeaderArea(tStream& out, int versionMinor, uint8_t streamType, uint8_t codingMode, int32_t frameCount,
                        int32_t sampleCount, int16_t chunkSize) {
  tA96Header h{};
  std::memcpy(h.tag, "LA96", 4);
  h.versionMinor = uint16_t(versionMinor);
  h.versionMajor = 0;
  h.streamType = streamType;
  h.codingMode = codingMode;
  h.frameCount = frameCount;
  h.sampleCount = sampleCount;
  h.frameSize = kA96FrameSize;
  h.chunkSize = chunkSize;
  // Cleared first, so that bytes the header does not fill are written as zeros and the area keeps
  // its fixed size.
  uint8_t area[kA96HeaderArea] = {};
  encodeA96Header(h, area);
  out.writeBlock(area, kA96HeaderArea);
}

tA96EncodeStats encodeA96(const tSound& sound, tStream& out, const tA96EncodeOptions& options) {
  // Returns before the version check below, which covers only the two modes written here.
  if (options.mode == cmTransform) return encodeA96Transform(a96ReadInput(sound), out, options);
  if (options.mode != cmDelta && options.mode != cmPredictive) {
    throw tValueError("A96 encoder: only the delta, predictive and transform modes can be written");
  }
  const int minor = options.versionMinor;
  // Minor version 6 holds only delta, 7 only predictive, and 8 either of them.
  bool pairOk = (minor == 6 && options.mode == cmDelta) || (minor == 7 && options.mode == cmPredictive) ||
                minor == 8;
  if (!pairOk) {
    throw tValueError::createFmt("A96 encoder: version 0.%d cannot hold mode %d",
                                 {minor, int(options.mode)});
  }
  // The options and the sound are checked before the first write, so a refusal up to here leaves
  // the stream untouched.
  tA96Input in = a96ReadInput(sound);
  uint8_t streamType = in.stereo ? stJointStereo : (options.mode == cmPredictive ? stOneSlotMono : stTwoSlotMono);
  const int32_t frames = int32_t((int64_t(in.length) + kA96FrameSize - 1) / kA96FrameSize);
  const uint32_t start = out.position;
  writeA96HeaderArea(out, minor, streamType, options.mode, frames, in.length, kA96ChunkSize);
  const uint32_t directory = out.position;
  // Reserves one entry per frame. The positions depend on the payload sizes, so they are filled in
  // afterwards, and the stream must allow seeking back.
  for (int32_t f = 0; f < frames; f++) out.writeDWord(0);
  std::vector<uint32_t> positions;
  tA96EncodeStats stats = writeFrames(in, out, options.mode, streamType, options.minShift, &positions);
  const uint32_t end = out.position;
  out.seek(directory);
  for (uint32_t p : positions) out.writeDWord(p);
  // Returns to the end, so that whatever the caller writes next follows the last frame.
  out.seek(end);
  (void)start;
  return stats;
}

tA96EncodeStats encodeA96Raw(const tSound& sound, tStream& out, int minShift) {
  tA96Input in = a96ReadInput(sound);
  // Without a header area nothing here records the sample count, and the last frame is padded, so
  // the caller has to keep the true length.
  return writeFrames(in, out, cmPredictive, in.stereo ? stJointStereo : stOneSlotMono, minShift, nullptr);
}

}  // namespace dustup
