// Drawing speed on a 320 x 240 canvas, in pixels per second, for the portable (dbREF) and the
// vector (dbMMX) backend of each primitive. After the usual report a table puts the two side by
// side with the ratio vector / portable measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "graphics/font.h"
#include "graphics/graph32.h"
#include "graphics/graph8.h"
#include "graphics/template.h"

namespace dustup {
namespace {

constexpr int32_t kW = 320, kH = 240;

// The generator is seeded by the caller, so a given seed and size yield the same picture on each
// run and timings stay comparable. The opaque case draws one random number per pixel and the other
// case two, so one seed gives different colours in the two modes.
std::unique_ptr<tPage> noise(int32_t w, int32_t h, uint32_t seed, bool opaque) {
  auto p = std::make_unique<tPage>(w, h);
  std::mt19937 rng(seed);
  for (int32_t i = 0; i < w * h; ++i) {
    tColor c = dwordToColor(uint32_t(rng()));
    // Blending cost is measured on the general case: alphas strictly between 0 and 255.
    c.a = opaque ? 255 : uint8_t(1 + rng() % 254);
    p->pixels[i] = c;
  }
  return p;
}

// Built on the first call and then shared by the benchmarks that draw through it. Nothing restores
// it in between, so each one paints over what the last left behind.
tPage& canvas() {
  static std::unique_ptr<tPage> c = noise(kW, kH, 1, true);
  return *c;
}

// The first benchmark argument is cast straight to the backend, so whatever calls this must be
// registered with a backend as argument 0.
tView view(benchmark::State& state, uint8_t mode) {
  tView v = MakeView(canvas(), mode);
  v.backend = tDrawBackend(state.range(0));
  state.SetLabel(v.backend == dbMMX ? "dbMMX" : "dbREF");
  return v;
}

// Call this after the timing loop, since the total is iterations times pixels per iteration. The
// library turns it into the items_per_second counter that the closing table reads.
void pixels(benchmark::State& state, int64_t perIteration) {
  state.SetItemsProcessed(int64_t(state.iterations()) * perIteration);
}

void BM_FillRectCopy(benchmark::State& state) {
  const tView v = view(state, dmCopy);
  for (auto _ : state) {
    v.FillRect(Rect(0, 0, kW, kH), RGBA(10, 20, 30, 255));
    // Makes the compiler treat the pixel writes as observable, so it can't drop or merge fills
    // whose result is never read.
    benchmark::ClobberMemory();
  }
  pixels(state, kW * kH);
}

void BM_FillRectBlend(benchmark::State& state) {
  const tView v = view(state, dmBlend);
  for (auto _ : state) {
    v.FillRect(Rect(0, 0, kW, kH), RGBA(200, 100, 50, 128));
    benchmark::ClobberMemory();
  }
  pixels(state, kW * kH);
}

void drawPageBench(benchmark::State& state, uint8_t mode, bool tinted) {
  // One source page serves all three page benchmarks; its alphas of 1 to 254 keep the blend away
  // from the fully clear and fully opaque cases.
  static std::unique_ptr<tPage> src = noise(kW, kH, 2, false);
  tView v = view(state, mode);
  if (tinted) v.tint = RGBA(200, 180, 160, 220);
  for (auto _ : state) {
    v.DrawPage(*src, tPoint{0, 0});
    benchmark::ClobberMemory();
  }
  pixels(state, kW * kH);
}
void BM_DrawPageCopy(benchmark::State& state) { drawPageBench(state, dmCopy, false); }
void BM_DrawPageBlend(benchmark::State& state) { drawPageBench(state, dmBlend, false); }
void BM_DrawPageTintedBlend(benchmark::State& state) { drawPageBench(state, dmBlend, true); }

void stretchBench(benchmark::State& state, uint8_t filter) {
  // Half the canvas size each way, so the stretch doubles 160 x 120 to 320 x 240. The rate counts
  // destination pixels.
  static std::unique_ptr<tPage> src = noise(kW / 2, kH / 2, 3, true);
  tView v = view(state, dmCopy);
  v.filter = filter;
  for (auto _ : state) {
    v.StretchPage(*src, Rect(0, 0, kW, kH));
    benchmark::ClobberMemory();
  }
  pixels(state, kW * kH);
}
void BM_StretchPageNearest(benchmark::State& state) { stretchBench(state, sfNearest); }
void BM_StretchPageBilinear(benchmark::State& state) { stretchBench(state, sfBilinear); }

const tTemplate& shapes() {
  static std::unique_ptr<tTemplate> t = [] {
    auto t = std::make_unique<tTemplate>();
    t->source = std::make_unique<tPage8>(64, 64, 0);
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        // Squared distance from the centre (32, 32). Coverage falls from 255 there to 155 at 20
        // pixels (d = 400) and 0 at d = 1023, so the cast to a byte never wraps.
        const int32_t d = (x - 32) * (x - 32) + (y - 32) * (y - 32);
        t->source->PutPixel(x, y, uint8_t(d < 1024 ? 255 - d / 4 : 0));
      }
    BuildShapes(*t);
    return t;
  }();
  return *t;
}

// One stamp of the given radius at each of 64 places on the canvas, in blend mode.
void BM_DrawTemplate(benchmark::State& state) {
  // Fetched before the loop so that building the shapes is not timed.
  const tTemplate& t = shapes();
  const tDrawBackend backend = tDrawBackend(state.range(0));
  const int32_t radius = int32_t(state.range(1));
  state.SetLabel(backend == dbMMX ? "dbMMX" : "dbREF");
  // Radius 1 covers 1 pixel and radius 16 covers 31 x 31. The rate counts this whole square,
  // including any corners the round shape leaves empty.
  const int32_t side = 2 * radius - 1;
  tRect changed;
  for (auto _ : state) {
    // An 8 x 8 grid: x runs from 20 to 286 and y from 20 to 216.
    for (int32_t i = 0; i < 64; ++i)
      DrawTemplate(t, canvas(), 20 + (i % 8) * 38, 20 + (i / 8) * 28, uint16_t(radius - 1),
                   RGBA(255, 200, 100, 200), tmBlend, changed, backend);
    benchmark::ClobberMemory();
  }
  pixels(state, 64 * side * side);
}

// A font of 8 x 8 glyphs with soft coverage, like the game's text.
const tFont& font() {
  static std::unique_ptr<tFont> f = [] {
    auto f = std::make_unique<tFont>();
    f->page = std::make_unique<tPage>(128, 128);
    std::mt19937 rng(4);
    // Alpha takes one of four levels: 0, 85, 170 or 255.
    for (int32_t i = 0; i < 128 * 128; ++i) f->page->pixels[i] = RGBA(255, 255, 255, int32_t(rng() % 4) * 85);
    // The page holds 16 x 16 cells, so glyph 65 sits at column 1, row 4, which is pixel (8, 32).
    for (int32_t c = 0; c < 256; ++c) f->glyphs[size_t(c)] = tGlyph{c, (c % 16) * 8, (c / 16) * 8, 8, 8, 0, 0, 8};
    f->lineHeight = 8;
    return f;
  }();
  return *f;
}

void BM_RenderText40(benchmark::State& state) {
  const tView v = view(state, dmBlend);
  const std::string line = "Mini Nuke  power 87  angle 45  wind -3 !";  // 40 characters
  for (auto _ : state) {
    RenderText(&font(), v, 0, 100, line, RGBA(255, 255, 0, 255));
    benchmark::ClobberMemory();
  }
  // Each character counts as a full 8 x 8 cell, spaces included: 40 * 64 = 2560 pixels.
  pixels(state, int64_t(line.size()) * 64);
}

// The backend must stay the first argument, because both the benchmarks and the reporter's name
// parsing rely on it.
void backends(benchmark::internal::Benchmark* b) { b->Arg(dbREF)->Arg(dbMMX); }
void templateArgs(benchmark::internal::Benchmark* b) {
  for (int64_t r = 1; r <= 16; ++r) b->Args({dbREF, r})->Args({dbMMX, r});
}

BENCHMARK(BM_FillRectCopy)->Apply(backends);
BENCHMARK(BM_FillRectBlend)->Apply(backends);
BENCHMARK(BM_DrawPageCopy)->Apply(backends);
BENCHMARK(BM_DrawPageBlend)->Apply(backends);
BENCHMARK(BM_DrawPageTintedBlend)->Apply(backends);
BENCHMARK(BM_StretchPageNearest)->Apply(backends);
BENCHMARK(BM_StretchPageBilinear)->Apply(backends);
BENCHMARK(BM_DrawTemplate)->Apply(templateArgs);
BENCHMARK(BM_RenderText40)->Apply(backends);

// Collects pixels per second by primitive and backend for the closing table.
class tSideBySide : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Aggregates such as means and failed runs are left out; with repetitions, the last one
      // measured stays in the table.
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      auto it = r.counters.find("items_per_second");
      if (it == r.counters.end()) continue;
      // Names look like "BM_DrawTemplate/2/5": the backend is the first argument.
      std::string name = r.benchmark_name();
      const size_t slash = name.find('/');
      // Skips the "BM_" prefix. "BM_DrawTemplate/2/5" gives base "DrawTemplate", backend 2 and key
      // "DrawTemplate r=5", so both backends of a radius land in one row.
      const std::string base = name.substr(3, slash - 3);
      const size_t next = name.find('/', slash + 1);
      const int backend = std::stoi(name.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1));
      const std::string key = next == std::string::npos ? base : base + " r=" + name.substr(next + 1);
      // Must come before rows[key] below, which inserts the key and would make it look already
      // seen.
      if (!rows.count(key)) order.push_back(key);
      (backend == dbMMX ? rows[key].vec : rows[key].ref) = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %14s %14s %8s\n", "primitive (320x240)", "dbREF Mpix/s", "dbMMX Mpix/s", "ratio");
    for (const std::string& k : order) {
      const Row& r = rows[k];
      // A backend that was filtered out prints as 0.0, and the guard avoids dividing by a missing
      // dbREF figure. Rates of 200 and 800 give a ratio of 4.00.
      std::printf("%-28s %14.1f %14.1f %8.2f\n", k.c_str(), r.ref / 1e6, r.vec / 1e6, r.ref > 0 ? r.vec / r.ref : 0.0);
    }
  }

 private:
  struct Row {
    double ref = 0, vec = 0;
  };
  std::map<std::string, Row> rows;
  // Keys in order of first appearance, since the map alone would list them alphabetically.
  std::vector<std::string> order;
};

}  // namespace
}  // namespace dustup

int main(int argc, char** argv) {
  // Removes the flags the library knows from argv, so the next check sees only leftovers.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  dustup::tSideBySide reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
