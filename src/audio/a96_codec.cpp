#include "audio/a96_codec.h"

#include <algorithm>
#include <cstring>

namespace dustup {

void a96Reconstruct(const tA96ChunkParams& p, bool bothIntegrate, int lpcOrder, int lpcShift,
                    const int16_t* lpcCoef, const int8_t* residual, int8_t* out) {
  constexpr int n = 256;
  if (p.mode == 4) {
    for (int i = 0; i < n; i++) {
      int32_t pred = a96Predict(out, i, lpcOrder, lpcShift, lpcCoef);
      out[i] = int8_t(uint8_t(uint32_t(pred) + uint8_t(residual[i])));
    }
    return;
  }
  if (bothIntegrate) {
    uint8_t acc = uint8_t(p.init);
    for (int i = 0; i < n; i++) {
      acc = uint8_t(acc + uint8_t(residual[i]));
      out[i] = int8_t(acc);
    }
    return;
  }
  std::memcpy(out, residual, n);
  out[0] = p.init;
  for (int pass = 0; pass < p.mode; pass++) {
    uint8_t acc = 0;
    for (int i = 0; i < n; i++) {
      acc = uint8_t(acc + uint8_t(out[i]));
      out[i] = int8_t(acc);
    }
  }
}

int32_t a96ExpandDelta(int8_t x) {
  int32_t m = x < 0 ? -int32_t(x) : int32_t(x);
  int32_t v = (m * m + 2 * m) >> 3;
  return x < 0 ? -v : v;
}

int16_t a96DeltaOutput(int32_t va, int sa, int32_t vb, int sb, bool sum) {
  // The shifts come straight from the frame header and may be anything up to 255: reduce them
  // to a range where the saturated result is the same. |v| <= 2080 < 2^12, so a relative shift
  // above 17 already saturates whatever the other term is, as does a common shift above 16.
  if (!sum) vb = -vb;
  int lo = std::min(sa, sb);
  int da = std::min(sa - lo, 17);
  int db = std::min(sb - lo, 17);
  int64_t inner = (int64_t(va) << da) + (int64_t(vb) << db);
  int64_t v = inner * (int64_t(1) << std::min(lo, 16));
  return int16_t(std::clamp<int64_t>(v, -32768, 32767));
}

}  // namespace dustup
