#pragma once
// The switched transform's defining formula evaluated in double precision, for holding the
// fixed-point pipeline to it.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audio/imdct.h"

namespace dustup::test {

// Adds y[i] * window(i) of one transform of n coefficients (every stride-th of x), in double.
inline void referenceTransform(const std::vector<double>& x, int offset, int stride, int n,
                        const std::vector<double>& window, std::vector<double>& out, int at) {
  std::vector<double> cosTable(size_t(8 * n));
  for (int m = 0; m < 8 * n; m++) cosTable[size_t(m)] = std::cos(std::numbers::pi * m / (4.0 * n));
  const double scale = std::sqrt(2.0 / n);
  for (int i = 0; i < 2 * n; i++) {
    double sum = 0;
    for (int k = 0; k < n; k++) {
      // cos(pi/n (i + 1/2 + n/2)(k + 1/2)) = cos(pi (2i + 1 + n)(2k + 1) / 4n)
      const int64_t m = (int64_t(2 * i + 1 + n) * (2 * k + 1)) % (8 * n);
      sum += x[size_t(offset + k * stride)] * cosTable[size_t(m)];
    }
    out[size_t(at + i)] += scale * sum * window[size_t(i)];
  }
}

inline std::vector<double> sineWindow(int n) {
  std::vector<double> w(size_t(2 * n));
  for (int i = 0; i < 2 * n; i++) w[size_t(i)] = std::sin(std::numbers::pi * (i + 0.5) / (2 * n));
  return w;
}

// The block type's windowed output in double, 2048 samples.
inline std::vector<double> referenceBlock(int type, const std::vector<int32_t>& coefficients) {
  std::vector<double> x(coefficients.begin(), coefficients.end());
  std::vector<double> out(2048, 0.0);
  const std::vector<double> longW = sineWindow(1024), shortW = sineWindow(128);
  if (type == btShort) {
    for (int w = 0; w < 8; w++) referenceTransform(x, w, 8, 128, shortW, out, 448 + 128 * w);
    return out;
  }
  std::vector<double> window(2048, 0.0);
  for (int i = 0; i < 2048; i++) {
    if (type == btLong) {
      window[size_t(i)] = longW[size_t(i)];
    } else if (type == btLongStart) {
      window[size_t(i)] = i < 1024 ? longW[size_t(i)] : i < 1472 ? 1.0 : i < 1600 ? shortW[size_t(i - 1472 + 128)] : 0.0;
    } else {
      window[size_t(i)] = i >= 1024 ? longW[size_t(i)] : i >= 576 ? 1.0 : i >= 448 ? shortW[size_t(i - 448)] : 0.0;
    }
  }
  referenceTransform(x, 0, 1, 1024, window, out, 0);
  return out;
}

}  // namespace dustup::test
