#include "audio_encode/a96_transform_encode.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "audio/a96_v3.h"
#include "audio/imdct.h"
#include "audio_encode/a96_entropy_encode.h"
#include "compression_encode/bits_encode.h"
#include "foundation/bits.h"
#include "foundation/debug.h"

namespace dustup {

namespace {

using tComplex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;
constexpr int kLong = kA96Coefficients;  // 1024 coefficients from 2048 samples
constexpr int kShort = 128;
constexpr int kShortOffset = 448;        // where the first short window starts in a block
constexpr int kSegment = 128;            // transient detection resolution

// ---------------------------------------------------------------------------------------------
// MDCT: X[k] = sqrt(2/n) sum x[i] cos(pi/n (i + 1/2 + n/2)(k + 1/2)) over 2n windowed samples,
// the transform whose windowed inverse the decoder overlaps and adds. The samples fold into a
// DCT-IV of n values, which runs as an n/2-point complex FFT between two rotations.

class tMdct {
 public:
  explicit tMdct(int n) : n(n), m(n / 2), rev(size_t(m)), root(size_t(m / 2)), pre(size_t(m)), post(size_t(m)),
                          work(size_t(m)), u(size_t(n)) {
    int bits = 0;
    while ((1 << bits) < m) bits++;
    for (int i = 0; i < m; i++) {
      int r = 0;
      for (int b = 0; b < bits; b++) r |= ((i >> b) & 1) << (bits - 1 - b);
      rev[size_t(i)] = r;
    }
    for (int k = 0; k < m / 2; k++) root[size_t(k)] = std::polar(1.0, 2 * kPi * k / m);
    const double scale = std::sqrt(2.0 / n);
    for (int p = 0; p < m; p++) {
      pre[size_t(p)] = std::polar(1.0, kPi * p / n);
      post[size_t(p)] = std::polar(scale, kPi * (p + 0.25) / n);
    }
  }

  void forward(const double* x, double* out) {
    const int h = n / 2;
    for (int i = 0; i < h; i++) u[size_t(i)] = -x[3 * h - 1 - i] - x[3 * h + i];
    for (int i = h; i < n; i++) u[size_t(i)] = x[i - h] - x[3 * h - 1 - i];
    for (int p = 0; p < m; p++) {
      work[size_t(rev[size_t(p)])] = tComplex(u[size_t(2 * p)], -u[size_t(n - 1 - 2 * p)]) * pre[size_t(p)];
    }
    for (int len = 2; len <= m; len <<= 1) {
      const int step = m / len;
      for (int s = 0; s < m; s += len) {
        for (int k = 0; k < len / 2; k++) {
          tComplex a = work[size_t(s + k)], b = work[size_t(s + k + len / 2)] * root[size_t(k * step)];
          work[size_t(s + k)] = a + b;
          work[size_t(s + k + len / 2)] = a - b;
        }
      }
    }
    for (int q = 0; q < m; q++) {
      tComplex z = work[size_t(q)] * post[size_t(q)];
      out[2 * q] = z.real();
      out[n - 1 - 2 * q] = z.imag();
    }
  }

 private:
  int n, m;
  std::vector<int> rev;
  std::vector<tComplex> root, pre, post, work;
  std::vector<double> u;
};

// The decoder's windows over a block's 2048 samples for the long types 0, 1 and 3.
struct tWindows {
  double longWindow[3][2 * kLong];
  double shortWindow[2 * kShort];
  tWindows() {
    for (int i = 0; i < 2 * kShort; i++) shortWindow[i] = std::sin(kPi * (i + 0.5) / (2 * kShort));
    for (int i = 0; i < 2 * kLong; i++) {
      const double w = std::sin(kPi * (i + 0.5) / (2 * kLong));
      longWindow[0][i] = w;
      double start = i < 1024 ? w : i < 1472 ? 1.0 : i < 1600 ? shortWindow[kShort + i - 1472] : 0.0;
      double stop = i < 448 ? 0.0 : i < 576 ? shortWindow[i - 448] : i < 1024 ? 1.0 : w;
      longWindow[1][i] = start;
      longWindow[2][i] = stop;
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Block switching.

// Types of all blocks: short where a transient falls into a block's short windows, long-start
// before and long-stop after every run of short blocks. Runs closer than three blocks are
// joined, because a long-stop may only be followed by a long block and that by a long-start.
std::vector<uint8_t> chooseBlockTypes(const std::vector<double>& mid, const std::vector<double>& side,
                                      int32_t length, int32_t blocks) {
  std::vector<bool> shortWanted(size_t(blocks), false);
  const int32_t segments = (length + kSegment - 1) / kSegment;
  std::vector<double> energy(size_t(segments), 0.0);
  for (int32_t i = 1; i < length; i++) {
    const double dm = mid[size_t(i)] - mid[size_t(i - 1)], ds = side[size_t(i)] - side[size_t(i - 1)];
    energy[size_t(i / kSegment)] += dm * dm + ds * ds;
  }
  // A transient: a segment far louder (in its high-passed energy) than the eight before it.
  constexpr double kFloor = kSegment * 300.0 * 300.0;
  for (int32_t s = 1; s < segments; s++) {
    double before = 0;
    int count = 0;
    for (int32_t k = std::max(0, s - 8); k < s; k++, count++) before += energy[size_t(k)];
    before /= count;
    if (energy[size_t(s)] > kFloor && energy[size_t(s)] > 10 * before + kFloor) {
      const int32_t at = s * kSegment + kSegment / 2;
      const int32_t b = (at + kLong - kShortOffset) / kLong;  // the block whose short windows hold it
      if (b > 0 && b < blocks - 1) shortWanted[size_t(b)] = true;
    }
  }
  for (int32_t b = 1; b < blocks; b++) {
    if (!shortWanted[size_t(b)] || shortWanted[size_t(b - 1)]) continue;
    // b starts a run; join it to a run that ended fewer than three blocks before.
    for (int32_t g = std::max<int32_t>(1, b - 3); g < b; g++) {
      if (shortWanted[size_t(g)]) {
        for (int32_t k = g + 1; k < b; k++) shortWanted[size_t(k)] = true;
        break;
      }
    }
  }
  std::vector<uint8_t> types(size_t(blocks), 0);
  for (int32_t b = 0; b < blocks; b++) {
    if (shortWanted[size_t(b)]) types[size_t(b)] = btShort;
    else if (b + 1 < blocks && shortWanted[size_t(b + 1)]) types[size_t(b)] = btLongStart;
    else if (b > 0 && shortWanted[size_t(b - 1)]) types[size_t(b)] = btLongStop;
  }
  return types;
}

// ---------------------------------------------------------------------------------------------
// Scale factors and quantisation.
//
// The noise each band may take is a noise floor set by the quality, lowered in quiet blocks so
// that they keep a minimum signal-to-noise ratio, and tilted towards the block's spread spectrum
// (louder neighbourhoods mask more noise). The step of a band is the power of two whose uniform
// quantisation noise (step^2 / 12) comes nearest that allowance. The tilt is kept small: equal
// noise in every band is what gives the most signal-to-noise ratio per bit, and a stronger tilt
// measured up to a tenth more bits at the same ratio.

struct tModel {
  double floorPower;   // noise power per coefficient allowed in loud blocks
  double minimumSnr;   // in quiet blocks the allowance follows the block's power down
  double tilt;         // how far the allowance follows the spread spectrum (0 flat, 1 fully)
};

tModel modelFor(double quality) {
  quality = std::clamp(quality, 0.0, 10.0);
  tModel m;
  m.floorPower = std::pow(10.0, (70.0 - 5.2 * quality) / 10.0);
  m.minimumSnr = std::pow(10.0, (2.0 * quality - 2.0) / 10.0);
  m.tilt = 0.05;
  return m;
}

void quantiseBlock(const float* mid, const float* side, uint8_t type, const tModel& model, tA96TransformBlock& out) {
  out.type = type;
  const float* x[2] = {mid, side};
  double power[kA96Bands], total = 0;
  int start = 0;
  for (int j = 0; j < kA96Bands; j++) {
    double e = 0;
    for (int i = start; i < kA96BandEnd[j]; i++) e += double(mid[i]) * mid[i] + double(side[i]) * side[i];
    total += e;
    power[j] = e / (2.0 * (kA96BandEnd[j] - start));
    start = kA96BandEnd[j];
  }
  // Spread over bands, 15 dB per band, and the block's geometric mean of the spread spectrum.
  double spread[kA96Bands], logMean = 0;
  for (int j = 0; j < kA96Bands; j++) {
    double s = 0;
    for (int i = 0; i < kA96Bands; i++) s = std::max(s, power[i] * std::pow(10.0, -1.5 * std::abs(i - j)));
    spread[j] = s + 1.0;
    logMean += std::log(spread[j]);
  }
  logMean /= kA96Bands;
  const double blockPower = total / (2.0 * kLong);
  const double floor = std::max(1.0, std::min(model.floorPower, blockPower / model.minimumSnr));
  start = 0;
  // Steps are powers of two; the rounding error of each band's step carries into the next, so
  // that the block's noise follows the allowance smoothly as the quality changes. (Taking the
  // finer and coarser step in alternate blocks instead measured worse: the contexts that reach
  // back to the previous block lose their footing.)
  double carry = 0;
  for (int j = 0; j < kA96Bands; j++) {
    const double w = std::clamp(std::exp(model.tilt * (std::log(spread[j]) - logMean)), 0.125, 8.0);
    const double exact = std::log2(std::sqrt(12.0 * floor * w));
    int f = int(std::lround(exact + carry));
    carry += exact - f;
    double peak = 0;
    for (int c = 0; c < 2; c++) {
      for (int i = start; i < kA96BandEnd[j]; i++) peak = std::max(peak, double(std::fabs(x[c][i])));
    }
    // Values must fit 16 bits; steps above 2^16 would also make the decoder's range check bite
    // (and no allowance comes near them: full scale needs at most 2^6).
    while (f < 16 && peak / std::ldexp(1.0, f) + 0.5 >= 32767.0) f++;
    f = std::clamp(f, 0, 16);
    const double inverse = std::ldexp(1.0, -f);
    for (int c = 0; c < 2; c++) {
      out.scale[c][j] = int8_t(f);
      for (int i = start; i < kA96BandEnd[j]; i++) {
        const double v = double(x[c][i]) * inverse;
        const int q = int(std::fabs(v) + 0.5);
        out.q[c][i] = int16_t(v < 0 ? -q : q);
      }
    }
    start = kA96BandEnd[j];
  }
}

// ---------------------------------------------------------------------------------------------
// File frames.

inline uint16_t zigzag16(int d) { return uint16_t(d >= 0 ? 2 * d : -2 * d - 1); }

// Scale factors of bands that quantised to nothing do not matter to the decoder: they take the
// value their prediction gives, which codes in the fewest bits.
void settleEmptyBands(tA96TransformBlock* blocks, int n) {
  for (int c = 0; c < 2; c++) {
    for (int b = 0; b < n; b++) {
      int start = 0;
      for (int j = 0; j < kA96Bands; j++) {
        bool empty = true;
        for (int i = start; i < kA96BandEnd[j] && empty; i++) empty = blocks[b].q[c][i] == 0;
        start = kA96BandEnd[j];
        if (!empty || (b == 0 && j == 0)) continue;
        blocks[b].scale[c][j] = b == 0 ? blocks[b].scale[c][j - 1] : blocks[b - 1].scale[c][j];
      }
    }
  }
}

void writeScales(const tA96TransformBlock* blocks, int n, tBytes& out) {
  tBitWriter w;
  std::vector<uint16_t> deltas;
  for (int c = 0; c < 2; c++) {
    w.writeBits(uint32_t(blocks[0].scale[c][0] - kA96ScaleMin), 5);
    deltas.clear();
    for (int b = 0; b < n; b++) {
      for (int j = b == 0 ? 1 : 0; j < kA96Bands; j++) {
        const int prediction = b == 0 ? blocks[b].scale[c][j - 1] : blocks[b - 1].scale[c][j];
        deltas.push_back(zigzag16(blocks[b].scale[c][j] - prediction));
      }
    }
    for (size_t k = 0; k < deltas.size(); k += 256) {
      writePackedBlock(w, deltas.data() + k, int(std::min<size_t>(256, deltas.size() - k)), false, kNoSparseBlocks);
    }
  }
  const tBytes& bytes = w.finish();
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void putWord(tBytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v & 0xFF);
  b[at + 1] = uint8_t(v >> 8);
}

// The payload of one file frame of n blocks.
tBytes framePayload(tA96TransformBlock* blocks, int n, tA96EntropyCoder& coder) {
  settleEmptyBands(blocks, n);
  tBytes p(7, 0);
  p[0] = uint8_t(n);
  for (int b = 0; b < n; b += 4) {
    uint8_t types = 0;
    for (int k = 0; k < 4 && b + k < n; k++) types = uint8_t(types | (blocks[b + k].type << (2 * k)));
    p.push_back(types);
  }
  std::vector<int16_t> coefficients(size_t(n) * kLong);
  size_t lengths[3];
  size_t before = p.size();
  writeScales(blocks, n, p);
  lengths[0] = p.size() - before;
  for (int c = 0; c < 2; c++) {
    for (int b = 0; b < n; b++) std::memcpy(&coefficients[size_t(b) * kLong], blocks[b].q[c], sizeof blocks[b].q[c]);
    before = p.size();
    coder.codeSection(coefficients.data(), n, p);
    lengths[1 + c] = p.size() - before;
  }
  for (int k = 0; k < 3; k++) {
    if (lengths[k] > 0xFFFF) return {};  // does not fit: the caller takes fewer blocks
    putWord(p, size_t(1 + 2 * k), uint32_t(lengths[k]));
  }
  return p;
}

// Bytes the coefficient sections of a whole stream take, cut into frames of 64 blocks.
uint64_t codedBytes(const std::vector<tA96TransformBlock>& blocks, tA96EntropyCoder& coder) {
  uint64_t total = 0;
  std::vector<int16_t> coefficients(size_t(kA96TransformBlocksPerFrame) * kLong);
  for (size_t first = 0; first < blocks.size(); first += kA96TransformBlocksPerFrame) {
    const int n = int(std::min<size_t>(kA96TransformBlocksPerFrame, blocks.size() - first));
    for (int c = 0; c < 2; c++) {
      for (int b = 0; b < n; b++) {
        std::memcpy(&coefficients[size_t(b) * kLong], blocks[first + size_t(b)].q[c], sizeof blocks[0].q[c]);
      }
      total += coder.sectionBytes(coefficients.data(), n);
    }
    total += 7 + 2 + 24 * size_t(n) / 2;  // header, types, about four bits per scale factor pair
  }
  return total;
}

// Profile p of the tables, refused in the decoder's words when the coder cannot be built from it.
const uint8_t* checkedProfile(const uint8_t* tables, int p) {
  const uint8_t* profile = (tables != nullptr ? tables : a96TransformProfiles()) + size_t(p) * kA96ProfileBytes;
  if (!a96ProfileFault(profile).empty()) throw tValueError::createFmt("LA96 transform: invalid profile %d", {p});
  return profile;
}

}  // namespace

int a96TransformProfileFor(double quality) { return quality < 3.5 ? 0 : quality < 7 ? 1 : 2; }

tA96TransformAnalysis::tA96TransformAnalysis(const tA96Input& in) {
  const int32_t blocks = (in.length + kLong - 1) / kLong + 2;
  std::vector<double> mid(size_t(in.length)), side(size_t(in.length));
  for (size_t i = 0; i < size_t(in.length); i++) {
    mid[i] = 0.5 * (double(in.left[i]) + double(in.right[i]));
    side[i] = 0.5 * (double(in.left[i]) - double(in.right[i]));
  }
  types = chooseBlockTypes(mid, side, in.length, blocks);
  coef.resize(size_t(blocks) * 2 * kLong);
  static const tWindows windows;
  tMdct longMdct(kLong), shortMdct(kShort);
  double buffer[2 * kLong], windowed[2 * kLong], out[kLong];
  for (int32_t b = 0; b < blocks; b++) {
    const int64_t first = int64_t(b - 1) * kLong;
    for (int c = 0; c < 2; c++) {
      const std::vector<double>& x = c == 0 ? mid : side;
      for (int i = 0; i < 2 * kLong; i++) {
        const int64_t k = first + i;
        buffer[i] = k >= 0 && k < in.length ? x[size_t(k)] : 0.0;
      }
      float* dest = coef.data() + (size_t(b) * 2 + size_t(c)) * kLong;
      const int type = types[size_t(b)];
      if (type == btShort) {
        for (int w = 0; w < 8; w++) {
          for (int i = 0; i < 2 * kShort; i++) windowed[i] = buffer[kShortOffset + kShort * w + i] * windows.shortWindow[i];
          shortMdct.forward(windowed, out);
          for (int j = 0; j < kShort; j++) dest[8 * j + w] = float(out[j]);
        }
      } else {
        const double* window = windows.longWindow[type == btLong ? 0 : type == btLongStart ? 1 : 2];
        for (int i = 0; i < 2 * kLong; i++) windowed[i] = buffer[i] * window[i];
        longMdct.forward(windowed, out);
        for (int j = 0; j < kLong; j++) dest[j] = float(out[j]);
      }
    }
  }
}

int32_t tA96TransformAnalysis::shortBlocks() const {
  return int32_t(std::count(types.begin(), types.end(), uint8_t(btShort)));
}

std::vector<tA96TransformBlock> tA96TransformAnalysis::quantise(double quality) const {
  std::vector<tA96TransformBlock> out(types.size());
  const tModel model = modelFor(quality);
  for (size_t b = 0; b < types.size(); b++) {
    const float* mid = coef.data() + b * 2 * kLong;
    quantiseBlock(mid, mid + kLong, types[b], model, out[b]);
  }
  return out;
}


tA96EncodeStats encodeA96Transform(const tA96Input& in, tStream& out, const tA96EncodeOptions& options) {
  if (in.length <= 0) throw tValueError("LA96: empty stream");
  tA96EncodeStats stats;
  stats.samples = in.length;
  const tA96TransformAnalysis a(in);
  stats.blocks = a.blocks();
  stats.shortBlocks = a.shortBlocks();
  double quality = std::clamp(options.quality, 0.0, 10.0);
  if (options.bitrate > 0) {
    // The quality whose stream comes nearest the wanted size without passing it.
    const double wanted = options.bitrate * 1000.0 / 8.0 * in.length / 44100.0;
    double lo = 0, hi = 10;
    for (int step = 0; step < 12; step++) {
      const double mid = 0.5 * (lo + hi);
      tA96EntropyCoder coder(checkedProfile(options.transformProfiles, a96TransformProfileFor(mid)));
      (codedBytes(a.quantise(mid), coder) > wanted ? hi : lo) = mid;
    }
    quality = lo;
  }
  stats.quality = quality;
  stats.profile = a96TransformProfileFor(quality);
  std::vector<tA96TransformBlock> blocks = a.quantise(quality);
  tA96EntropyCoder coder(checkedProfile(options.transformProfiles, stats.profile));

  std::vector<tBytes> frames;
  for (int32_t first = 0; first < a.blocks();) {
    int n = std::min(kA96TransformBlocksPerFrame, a.blocks() - first);
    tBytes payload;
    for (;;) {
      std::vector<tA96TransformBlock> trial(blocks.begin() + first, blocks.begin() + first + n);
      payload = framePayload(trial.data(), n, coder);
      if (!payload.empty() && payload.size() <= 0xFFFF) break;
      if (n == 1) throw tValueError("A96 encoder: one transform block does not fit a file frame");
      n = std::max(1, std::min(n - 1, int(int64_t(n) * 60000 / int64_t(std::max<size_t>(payload.size(), 65536)))));
    }
    frames.push_back(std::move(payload));
    first += n;
  }

  writeA96HeaderArea(out, 9, stJointStereo, cmTransform, int32_t(frames.size()), in.length,
                     kA96TransformBlocksPerFrame);
  uint32_t position = out.position + 4 * uint32_t(frames.size());
  for (const tBytes& f : frames) {
    out.writeDWord(position);
    position += 8 + uint32_t(f.size());
  }
  for (const tBytes& f : frames) {
    const uint8_t header[8] = {uint8_t(kA96FrameMagic & 0xFF), uint8_t(kA96FrameMagic >> 8), uint8_t(f.size() & 0xFF),
                               uint8_t(f.size() >> 8), 0, uint8_t(stats.profile), 0, 0};
    out.writeBlock(header, 8);
    out.writeBlock(f.data(), uint32_t(f.size()));
    stats.payloadBits += int64_t(8 * f.size());
  }
  stats.frames = int32_t(frames.size());
  return stats;
}

}  // namespace dustup
