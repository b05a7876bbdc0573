/*
 * Turns a square grey image into a set of round masks and stamps them in a colour onto 32-bit
 * pages. LoadTemplate reads the image and passes it to BuildShapes, which averages it with
 * SampleRms into one mask per size. DrawTemplate clips the chosen mask to the page and hands it
 * row by row to one of two row routines, picked by the backend. Both scale mask by alpha to get a
 * coverage, but they differ in how they treat the alpha channel and in rounding.
 */
#include "graphics/template.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/debug.h"

namespace dustup {

tTemplate::~tTemplate() {
  source.reset();
  for (auto& s : shapes) s.reset();
}

std::unique_ptr<tTemplate> LoadTemplate(const std::string& fileName) {
  auto t = std::make_unique<tTemplate>();
  t->source = LoadPage8Grey(fileName);
  BuildShapes(*t);
  return t;
}

float SampleRms(const tTemplate& t, float x, float y, float size) {
  const tPage8& src = *t.source;
  const float left = x - size * 0.5f, right = x + size * 0.5f;
  const float top = y - size * 0.5f, bottom = y + size * 0.5f;
  auto frac = [](float v) { return v - std::trunc(v); };
  const int32_t r0 = int32_t(std::floor(top)), r1 = int32_t(std::ceil(bottom));
  // When right is a whole number such as 64, the last column is 64 with weight frac(64) = 0, so it
  // adds nothing to either sum.
  const int32_t c0 = int32_t(std::floor(left)), c1 = int32_t(std::ceil(right));
  float sumW = 0, sumSq = 0;
  for (int32_t r = r0; r <= r1; ++r) {
    const float rw = r == r0 ? 1.0f - frac(top) : r == r1 ? frac(bottom) : 1.0f;
    for (int32_t c = c0; c <= c1; ++c) {
      const float cw = c == c0 ? 1.0f - frac(left) : c == c1 ? frac(right) : 1.0f;
      const float w = rw * cw;
      const float p = float(src.GetPixel(c, r));
      sumW += w;
      // Squaring favours bright pixels: 0 and 200 at equal weight give about 141, where a plain
      // mean gives 100.
      sumSq += p * p * w;
    }
  }
  return std::sqrt(sumSq / sumW);
}

void BuildShapes(tTemplate& t) {
  assertTrue(t.source != nullptr, "template has no source image");
  assertTrue(t.source->width == t.source->height, "template source must be square");
  const float W = float(t.source->width), H = float(t.source->height);
  for (int32_t i = 0; i < tTemplate::kShapes; ++i) {
    // Odd sizes from 1 to 31, so that every mask has a single centre pixel.
    const int32_t n = 2 * i + 1;
    // The page is one pixel larger each way than the mask. DrawTemplate gets n back as width - 1,
    // so the two must change together.
    auto shape = std::make_unique<tPage8>(n + 1, n + 1, 0);
    const float size = W / float(n);
    // Fixes the middle of every size at 250. If the centre box averages 125 the scale is 2, and a
    // cell averaging 50 is stored as 100. Cells brighter than the centre can pass 255 and are
    // clamped below.
    const float scale = 250.0f / SampleRms(t, W * 0.5f, H * 0.5f, size);
    for (int32_t y = 0; y < n; ++y) {
      for (int32_t x = 0; x < n; ++x) {
        const float v = SampleRms(t, (float(x) + 0.5f) * W / float(n), (float(y) + 0.5f) * H / float(n), size);
        // A black source (peak 0) gives no coverage rather than a NaN.
        const float c = std::nearbyint(v * scale);
        shape->pixels[size_t(y) * shape->stride + x] = uint8_t(c > 0.0f ? std::min(c, 255.0f) : 0.0f);
      }
    }
    t.shapes[size_t(i)] = std::move(shape);
  }
}

namespace {

// Portable stamp: skips uncovered pixels; colour channels only, with the alpha the mode says.
void stampPortable(tColor* d, const uint8_t* s, int32_t n, tColor c, uint8_t mode) {
  for (int32_t i = 0; i < n; ++i) {
    // Coverage is at most 254: mask 250 with alpha 255 gives 63750 / 256 = 249.
    const uint32_t cov = s[i] * uint32_t(c.a) / 256;
    // Without this skip, blending at zero coverage would still turn a 255 channel into 254, and
    // the alpha would be overwritten.
    if (cov == 0) continue;
    tColor& p = d[i];
    const uint32_t cb = c.b * cov / 256, cg = c.g * cov / 256, cr = c.r * cov / 256;
    switch (mode) {
      case tmAdd:
        p = tColor{uint8_t(std::min(255u, p.b + cb)), uint8_t(std::min(255u, p.g + cg)),
                   uint8_t(std::min(255u, p.r + cr)), c.a};
        break;
      case tmSubtract:
        // Compared before subtracting because the values are unsigned and would wrap below zero.
        p = tColor{uint8_t(p.b > cb ? p.b - cb : 0), uint8_t(p.g > cg ? p.g - cg : 0),
                   uint8_t(p.r > cr ? p.r - cr : 0), 255};
        break;
      case tmBlend: {
        const uint32_t ic = 255 - cov;
        p = tColor{uint8_t((p.b * ic + c.b * cov) / 256), uint8_t((p.g * ic + c.g * cov) / 256),
                   uint8_t((p.r * ic + c.r * cov) / 256), 255};
        break;
      }
      // An unknown mode leaves the pixel alone here, whereas the packed routine blends for
      // anything but add and subtract.
      default:
        break;
    }
  }
}

// Packed stamp: every pixel of the row, the four channels alike, in 16-bit lanes.
void stampPacked(tColor* d, const uint8_t* s, int32_t n, tColor c, uint8_t mode) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k255 = _mm_set1_epi16(255);
  const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(colorToDWord(c))), zero);
  const __m128i a16 = _mm_set1_epi16(int16_t(c.a));
  // Two pixels of 16-bit lanes, each with its coverage in all four lanes.
  auto mix = [&](__m128i q, __m128i cov) {
    // The largest product, 255 * 255 = 65025, still fits an unsigned 16-bit lane, and the shift is
    // a logical one, so no wider lanes are needed.
    const __m128i cp = _mm_srli_epi16(_mm_mullo_epi16(c16, cov), 8);
    // The sum may reach 510 in its lane; the later pack to bytes clamps it to 255.
    if (mode == tmAdd) return _mm_adds_epu16(q, cp);
    if (mode == tmSubtract) return _mm_subs_epu16(q, cp);
    // Both products are truncated before adding, while the portable routine truncates their sum.
    // With q and colour 200 and coverage 1 this gives 198 + 0 = 198, against 199 there.
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(q, _mm_sub_epi16(k255, cov)), 8), cp);
  };
  // cov = shape * alpha div 256 for four pixels at once, spread to one pixel per four lanes.
  auto coverage = [&](uint32_t shape4, __m128i& lo, __m128i& hi) {
    __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(shape4)), zero);
    v = _mm_srli_epi16(_mm_mullo_epi16(v, a16), 8);
    // Doubling the lanes turns a b c d into aa bb cc dd; the 32-bit unpacks then give aaaa bbbb in
    // lo and cccc dddd in hi, one value for each channel of a pixel.
    v = _mm_unpacklo_epi16(v, v);
    lo = _mm_unpacklo_epi32(v, v);
    hi = _mm_unpackhi_epi32(v, v);
  };
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t shape4;
    std::memcpy(&shape4, s + i, 4);
    __m128i covLo, covHi;
    coverage(shape4, covLo, covHi);
    // Unaligned load and store, since a clipped row may start at any pixel.
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i r = _mm_packus_epi16(mix(_mm_unpacklo_epi8(q, zero), covLo), mix(_mm_unpackhi_epi8(q, zero), covHi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), r);
  }
  // The last one to three pixels go singly, so nothing past n is read or written. The single mask
  // byte lands in the low half of covLo, where mix meets the one pixel.
  for (; i < n; ++i) {
    __m128i covLo, covHi;
    coverage(s[i], covLo, covHi);
    const __m128i q = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(colorToDWord(d[i]))), zero);
    const __m128i r = mix(q, covLo);
    d[i] = dwordToColor(uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, r))));
  }
}

}  // namespace

void DrawTemplate(const tTemplate& t, tPage& page, int32_t x, int32_t y, uint16_t index,
                  tColor colour, uint8_t mode, tRect& changed, tDrawBackend backend) {
  // Cleared before the early returns, so the caller never sees a stale rectangle.
  changed = tRect{};
  if (colour.a == 0 || index >= tTemplate::kShapes || !t.shapes[index]) return;
  const tPage8& s = *t.shapes[index];
  // For index 3 the page is 8 x 8 and n is 7, so left is x - 3 and the mask's middle column falls
  // on x.
  const int32_t n = s.width - 1, m = s.height - 1;
  // In 64 bits: a stamp far off the page must not wrap onto it.
  const int64_t left = int64_t(x) - n / 2, top = int64_t(y) - m / 2;
  const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
  const int64_t x1 = std::min<int64_t>(left + n, page.width), y1 = std::min<int64_t>(top + m, page.height);
  if (x1 - x0 < 1 || y1 - y0 < 1) return;
  changed = tRect{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
  const auto stamp = backend == dbMMX ? stampPacked : stampPortable;
  for (int64_t py = y0; py < y1; ++py) {
    tColor* d = page.pixels + size_t(py) * page.width + size_t(x0);
    // Skips what was clipped off: with left = -2, x0 is 0 and reading starts at mask column 2. The
    // mask steps by its stride, the page by its width.
    const uint8_t* src = s.pixels + size_t(py - top) * s.stride + size_t(x0 - left);
    stamp(d, src, int32_t(x1 - x0), colour, mode);
  }
}

}  // namespace dustup
