#include "blob.h"

#include <algorithm>
#include <cmath>

namespace dustup::mkres {

std::vector<uint8_t> buildBlob() {
  std::vector<uint8_t> grey(size_t(kBlobSize) * kBlobSize);
  const float centre = kBlobSize / 2.0f;
  const float radius = kBlobSize / 2.0f - 1.0f;
  for (int y = 0; y < kBlobSize; ++y)
    for (int x = 0; x < kBlobSize; ++x) {
      float r = std::hypot(x + 0.5f - centre, y + 0.5f - centre) / radius;
      // A flat-topped bell: full strength over the inner part, then a smooth shoulder.
      float v = std::pow(std::max(0.0f, 1.0f - r * r), 1.4f);
      grey[size_t(y) * kBlobSize + x] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    }
  return grey;
}

}  // namespace dustup::mkres
