#pragma once
// The fixed-point windowed inverse MDCT of the A96 transform mode. A transform of n coefficients
// X[k] gives 2n samples
//   y[i] = sqrt(2/n) * sum_k X[k] * cos(pi/n * (i + 1/2 + n/2) * (k + 1/2)),
// computed as an n/2-point complex FFT between a pre- and a post-rotation by -pi(k + 1/8)/n, in
// integers: 16-bit inputs, Q31 twiddles, Q15 windows, 32-bit data with 64-bit products. The
// encoder's analysis uses the same windows and scale, so the two transforms invert each other.
//
// On processors with AVX2 the transform runs four complex points at a time with the very same
// integer arithmetic (signed 32 x 32 -> 64-bit products, the same roundings), so both paths give
// identical samples; the plain path stays for other processors and to hold the vector path to.
#include <cstdint>
#include <vector>

namespace dustup {

// Blocks whose largest |X| exceeds this are halved (with rounding) before the transform, so
// the 16-bit inputs leave room for the rotations' growth.
constexpr uint32_t kImdctHeadroomLimit = 23000;

// Block types of the switched transform.
enum tImdctBlockType : uint8_t { btLong = 0, btLongStart = 1, btShort = 2, btLongStop = 3 };

// The tables of one transform size.
struct tImdctContext {
  int32_t n = 0;          // coefficients per transform; 2n samples out
  int32_t normShift = 0;  // e: doublings of sqrt(2/n) folded into the pre-rotation
  int32_t fftStages = 0;  // g: log2(n/2); every FFT stage halves its data
  std::vector<int32_t> pre;        // n/2 (cos, sin) pairs, Q31, times sqrt(2/n) * 2^e
  std::vector<int32_t> post;       // n/2 (cos, sin) pairs, Q31
  std::vector<int32_t> twiddle;    // n/2 (cos, sin) pairs of exp(-2 pi i j / (n/2)), Q31
  std::vector<uint16_t> bitReverse;
  std::vector<int16_t> window;     // the sine window sin(pi (i + 1/2) / 2n), 2n values, Q15
  // The vector path's twiddles: per radix-4 stage of span m, the m twiddles of the second, the
  // third and the fourth quarter one after the other; then the last radix-2 stage's, if any.
  // Index 0 of each holds 2^30 for a doubled product, as the plain path's exact shift.
  std::vector<int32_t> stageTwiddles;
  bool vectorPath = false;  // set when the processor has AVX2; clear it to take the plain path
};

// Whether this processor runs the vector path (AVX2).
bool imdctVectorPathAvailable();

// n must be 32..1024 with n/2 a power of two.
void imdctInit(tImdctContext& ctx, int32_t n);

// How many rounding halvings (M = (M + 1) >> 1) bring maxAbs to at most kImdctHeadroomLimit.
int32_t imdctHeadroomShift(uint32_t maxAbs);

// One windowed transform: the n dequantised coefficients x[0], x[stride], ... into the 2n
// samples y[i] * window[i] / 32768 (window holds a Q15 gain per output position; 32768 is full
// scale). The coefficients are first shifted right by their headroom shift, with rounding.
// Samples are rounded and saturated to 32 bits; with add they are added (saturating) into out.
void imdctWindowed(const tImdctContext& ctx, const int32_t* x, int32_t stride,
                   const int32_t* window, int32_t* out, bool add);

// The block-switching transform of one block of 1024 dequantised coefficients into the 2048
// samples of its window: long (type 0), long-start (1), eight interleaved short transforms (2),
// long-stop (3). The two contexts must be of sizes 1024 and 128.
class tImdctSwitched {
 public:
  tImdctSwitched(const tImdctContext& longCtx, const tImdctContext& shortCtx);
  void transform(int type, const int32_t* coefficients, int32_t* out) const;
  // The block's transform overlap-added: output[i] = saturate32(sample i + overlap[i]) for the
  // first 1024 samples, then the overlap takes the last 1024.
  void overlapAdd(int type, const int32_t* coefficients, int32_t* overlap, int32_t* output) const;

 private:
  const int32_t* longWindowOf(int type) const;
  const tImdctContext& longCtx;
  const tImdctContext& shortCtx;
  // The Q15 gains of each block type's window: 2048 samples for the long types, 256 for one
  // short transform.
  std::vector<int32_t> longWindow, startWindow, stopWindow, shortWindow;
};

}  // namespace dustup
