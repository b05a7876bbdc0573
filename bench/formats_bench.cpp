// P96 decoding of a 1024 x 1024 32-bit picture against libpng decoding the same picture as PNG,
// with the two file sizes side by side (the "bytes" counter).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "formats/p96.h"
#include "formats/p96_encoder.h"
#include "png_io.h"
#include "ratio_reporter.h"

namespace dustup {
namespace {

// A game-like picture: a sky gradient, hills, blocky sprites with hard edges, a noisy texture
// band, and soft alpha around shapes.
std::unique_ptr<tPage> picture(int n) {
  auto page = std::make_unique<tPage>(n, n, true);
  std::mt19937 rng(3);
  for (int y = 0; y < n; y++) {
    for (int x = 0; x < n; x++) {
      int hill = int(n * 0.6 + 80 * std::sin(x * 0.01) + 30 * std::sin(x * 0.043));
      tColor c;
      if (y < hill) {
        c = tColor{uint8_t(255 - y / 6), uint8_t(180 - y / 8), uint8_t(90 + y / 12), 255};
      } else {
        int grain = int(rng() % 24);
        c = tColor{uint8_t(30 + grain), uint8_t(60 + grain), uint8_t(110 + grain + (y - hill) / 8), 255};
      }
      if (((x / 64) + (y / 64)) % 5 == 0 && (x % 64) > 8 && (y % 64) > 8) {
        c = tColor{uint8_t(x * 3), 40, 200, uint8_t(std::min(255, ((x % 64) - 8) * 12))};
      }
      page->pixels[size_t(y) * n + x] = c;
    }
  }
  return page;
}

void registerAll() {
  std::shared_ptr<tPage> page(picture(1024).release());
  tP96Options o;
  o.colorSpace = kP96AutoColorSpace;
  auto p96 = std::make_shared<tBytes>(encodeP96(*page, o));
  auto png = std::make_shared<tBytes>(encodePng(*page));
  benchmark::RegisterBenchmark("decode_1024x1024x32/p96", [p96, page](benchmark::State& state) {
    for (auto _ : state) {
      tMemoryStream in(*p96);
      std::unique_ptr<tPage> out = decodeP96(in);
      benchmark::DoNotOptimize(out->pixels);
    }
    tMemoryStream in(*p96);
    std::unique_ptr<tPage> check = decodeP96(in);
    for (size_t i = 0; i < size_t(1024) * 1024; i++) {
      if (!(check->pixels[i] == page->pixels[i])) {
        state.SkipWithError("P96 did not decode the picture");
        break;
      }
    }
    state.counters["bytes"] = double(p96->size());
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 1024);
  });
  benchmark::RegisterBenchmark("decode_1024x1024x32/png", [png](benchmark::State& state) {
    for (auto _ : state) {
      std::unique_ptr<tPage> out = decodePng(*png);
      benchmark::DoNotOptimize(out->pixels);
    }
    state.counters["bytes"] = double(png->size());
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 1024);
  });
  benchmark::RegisterBenchmark("encode_1024x1024x32/p96", [page](benchmark::State& state) {
    tP96Options fixed;
    for (auto _ : state) benchmark::DoNotOptimize(encodeP96(*page, fixed).size());
  });
}

}  // namespace
}  // namespace dustup

int main(int argc, char** argv) {
  dustup::registerAll();
  return dustup::runWithRatios(argc, argv, {{"decode_1024x1024x32/p96", "decode_1024x1024x32/png"}});
}
