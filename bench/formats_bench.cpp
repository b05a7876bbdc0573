// P96 decoding and encoding against libpng on the same pictures (photo-like, interface-like, the
// older game-like one, and every picture of the game's resources, decoded from the files as the
// resource maker wrote them), with the two file sizes side by side (the "bytes" counter).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formats/p96.h"
#include "formats_encode/p96_encoder.h"
#include "png_io.h"
#include "ratio_reporter.h"
#include "sample_data.h"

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

// A picture, and for the game's resources the P96 file as the resource maker wrote it.
struct tPicture {
  std::string name;
  std::shared_ptr<tPage> page;
  std::shared_ptr<tBytes> written;
};

// Every picture of the game's resources, decoded from the file the resource maker wrote.
std::vector<tPicture> resourcePictures() {
  std::vector<tPicture> list;
  for (const char* name : {"sprites.p96", "title.p96", "icon.p96", "netfont2.p96", "font.p96", "template.p96"}) {
    std::ifstream in(std::string(DUSTUP_BINARY_DIR) + "/res/" + name, std::ios::binary);
    auto bytes = std::make_shared<tBytes>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes->empty()) continue;
    tMemoryStream stream(*bytes);
    list.push_back({name, std::shared_ptr<tPage>(decodeP96(stream).release()), bytes});
  }
  return list;
}

std::vector<tPicture> pictures() {
  std::vector<tPicture> list = {
      {"photo_1024x768", std::shared_ptr<tPage>(bench::photoPicture(1024, 768, 5).release()), nullptr},
      {"interface_1024x768", std::shared_ptr<tPage>(bench::interfacePicture(1024, 768, 6).release()), nullptr},
      {"game_like_1024x1024", std::shared_ptr<tPage>(picture(1024).release()), nullptr}};
  for (tPicture& pic : resourcePictures()) list.push_back(std::move(pic));
  return list;
}

std::vector<std::pair<std::string, std::string>> pairs;

void registerPicture(const tPicture& pic) {
  std::shared_ptr<tPage> page = pic.page;
  const int64_t pixels = int64_t(page->width) * page->height;
  // Version, depth and colour space as the resource maker picks them: the smallest that keep
  // the picture.
  tP96Options o;
  o.minor = kP96AutoVersion;
  o.bitsPerPixel = kP96AutoDepth;
  o.colorSpace = kP96AutoColorSpace;
  // A resource is decoded as written; the PNG keeps its depth (grey, colour, or with alpha).
  auto p96 = pic.written ? pic.written : std::make_shared<tBytes>(encodeP96(*page, o));
  auto png = std::make_shared<tBytes>(encodePng(*page));
  const std::string ours = "p96_decode/" + pic.name, reference = "png_decode/" + pic.name;
  benchmark::RegisterBenchmark(ours.c_str(), [p96, page, pixels](benchmark::State& state) {
    for (auto _ : state) {
      tMemoryStream in(*p96);
      std::unique_ptr<tPage> out = decodeP96(in);
      benchmark::DoNotOptimize(out->pixels);
    }
    tMemoryStream in(*p96);
    std::unique_ptr<tPage> check = decodeP96(in);
    for (int64_t i = 0; i < pixels; i++) {
      if (!(check->pixels[i] == page->pixels[i])) {
        state.SkipWithError("P96 did not decode the picture");
        break;
      }
    }
    state.counters["bytes"] = double(p96->size());
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
  });
  benchmark::RegisterBenchmark(reference.c_str(), [png, pixels](benchmark::State& state) {
    for (auto _ : state) {
      std::unique_ptr<tPage> out = decodePng(*png);
      benchmark::DoNotOptimize(out->pixels);
    }
    state.counters["bytes"] = double(png->size());
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
  });
  pairs.emplace_back(ours, reference);
  const std::string encode = "p96_encode/" + pic.name, encodeRef = "png_encode/" + pic.name;
  benchmark::RegisterBenchmark(encode.c_str(), [page, o](benchmark::State& state) {
    size_t n = 0;
    for (auto _ : state) n = encodeP96(*page, o).size();
    state.counters["bytes"] = double(n);
  });
  benchmark::RegisterBenchmark(encodeRef.c_str(), [page](benchmark::State& state) {
    size_t n = 0;
    for (auto _ : state) n = encodePng(*page).size();
    state.counters["bytes"] = double(n);
  });
  pairs.emplace_back(encode, encodeRef);
}

void registerAll() {
  for (const tPicture& pic : pictures()) registerPicture(pic);
}

}  // namespace
}  // namespace dustup

int main(int argc, char** argv) {
  dustup::registerAll();
  return dustup::runWithRatios(argc, argv, dustup::pairs);
}
