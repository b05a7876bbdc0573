#pragma once
// Small pages and a change recorder shared by the drawing tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/debug.h"
#include "foundation/resource.h"
#include "graphics/graph32.h"

namespace dustup::testing {

inline constexpr tDrawBackend kBackends[] = {dbREF, dbASM, dbMMX};

inline const char* backendName(tDrawBackend b) {
  return b == dbREF ? "dbREF" : b == dbASM ? "dbASM" : "dbMMX";
}

// A page filled with one colour.
inline std::unique_ptr<tPage> solidPage(int32_t w, int32_t h, tColor c) {
  auto p = std::make_unique<tPage>(w, h);
  p->Fill(c);
  return p;
}

// A page of pseudo-random pixels; alphas include 0 and 255 often, so both shortcuts and the
// general formula are reached.
inline std::unique_ptr<tPage> noisePage(int32_t w, int32_t h, uint32_t seed) {
  auto p = std::make_unique<tPage>(w, h);
  std::mt19937 rng(seed);
  for (int32_t i = 0; i < w * h; ++i) {
    tColor c = dwordToColor(uint32_t(rng()));
    const uint32_t k = rng() % 4;
    if (k == 0) c.a = 0;
    if (k == 1) c.a = 255;
    p->pixels[i] = c;
  }
  return p;
}

inline tView viewOf(tPage& page, uint8_t mode, tDrawBackend backend) {
  tView v = MakeView(page, mode);
  v.backend = backend;
  return v;
}

// Records every change the view reports.
struct tChangeLog {
  std::vector<tRect> rects;
  std::vector<uint8_t> tags;
  void attach(tView& v, uint8_t tag = 7) {
    v.listenerTag = tag;
    v.listener = tChangeListener::Calling(*this);
  }
  void operator()(const tRect& r, uint8_t t) {
    rects.push_back(r);
    tags.push_back(t);
  }
};

inline std::string colorText(tColor c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", colorToDWord(c));
  return buf;
}

// The first pixel where two pages differ, or "" when they are equal.
inline std::string firstDifference(const tPage& a, const tPage& b) {
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x)
      if (!(a.GetPixel(x, y) == b.GetPixel(x, y)))
        return "(" + std::to_string(x) + "," + std::to_string(y) + ") " + colorText(a.GetPixel(x, y)) +
               " vs " + colorText(b.GetPixel(x, y));
  return "";
}

// Images the tests hand to LoadImage: files named "<key>.timg" are served from memory, "p96"
// files from the same table by their name, so fonts can be loaded without a decoder.
inline std::map<std::string, std::unique_ptr<tPage>>& testImages() {
  static std::map<std::string, std::unique_ptr<tPage>> images;
  return images;
}

inline void registerTestImages() {
  static bool done = false;
  if (done) return;
  done = true;
  auto loader = [](const std::string& fileName) -> std::unique_ptr<tResource> {
    auto it = testImages().find(fileName);
    if (it == testImages().end()) throw tFileNotFoundError("no such test image");
    return it->second->Clone();
  };
  registerLoader("timg", loader);
  registerLoader("p96", loader);
}

inline void addTestImage(const std::string& fileName, const tPage& page) {
  registerTestImages();
  testImages()[fileName] = page.Clone();
}

}  // namespace dustup::testing
