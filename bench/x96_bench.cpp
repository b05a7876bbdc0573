// Module playback speed: every shared XM rendered whole (44,100 Hz, 16-bit stereo, linear
// interpolation, played once) by the X96 player, by libopenmpt and by libxmp, in times real time
// (the "x_realtime" counter); and the mixer's module path, block by block into the music ring as
// the game runs it, as a cost per second of music.

#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/mixer.h"
#include "audio/x96_play.h"
#include "audio/xm.h"
#include "foundation/stream.h"
#include "ratio_reporter.h"

namespace dustup {
namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kPiece = 1024;

struct tModuleFile {
  std::string name;
  tBytes bytes;
  std::unique_ptr<tX96Song> song;
  uint64_t frames = 0;  // the song once, as we play it
};

std::vector<tModuleFile>& modules() {
  static std::vector<tModuleFile> files = [] {
    std::vector<tModuleFile> out;
    const std::filesystem::path dir = std::filesystem::path(DUSTUP_TESTDATA) / "xm";
    if (!std::filesystem::exists(dir)) return out;
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() == ".xm") paths.push_back(e.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
      tModuleFile m;
      m.name = p.filename().string();
      auto stream = tMemoryStream::fromFile(p.string());
      m.bytes = stream->bytes();
      m.song = importXM(*stream);
      m.frames = x96SongFrames(*m.song, kRate, uint64_t(kRate) * 3600);
      out.push_back(std::move(m));
    }
    return out;
  }();
  return files;
}

void setRealTime(benchmark::State& state, uint64_t frames) {
  state.counters["x_realtime"] =
      benchmark::Counter(double(frames) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_X96Render(benchmark::State& state, size_t index) {
  tModuleFile& m = modules()[index];
  std::vector<tStereoFrame> out(kPiece);
  for (auto _ : state) {
    tX96Player player(m.song.get(), false, kRate);
    player.looping = false;
    for (uint64_t done = 0; done < m.frames; done += kPiece) player.render(out.data(), kPiece);
    benchmark::DoNotOptimize(out.data());
  }
  setRealTime(state, m.frames);
}

void BM_OpenMPTRender(benchmark::State& state, size_t index) {
  tModuleFile& m = modules()[index];
  openmpt_module* mod = openmpt_module_create_from_memory2(m.bytes.data(), m.bytes.size(), nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!mod) {
    state.SkipWithError("libopenmpt cannot read it");
    return;
  }
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
  std::vector<int16_t> out(2 * kPiece);
  uint64_t frames = 0;
  for (auto _ : state) {
    openmpt_module_set_position_seconds(mod, 0);
    frames = 0;
    while (size_t n = openmpt_module_read_interleaved_stereo(mod, kRate, kPiece, out.data())) frames += n;
    benchmark::DoNotOptimize(out.data());
  }
  openmpt_module_destroy(mod);
  setRealTime(state, frames);
}

void BM_XmpRender(benchmark::State& state, size_t index) {
  tModuleFile& m = modules()[index];
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, m.bytes.data(), long(m.bytes.size())) != 0) {
    xmp_free_context(ctx);
    state.SkipWithError("libxmp cannot read it");
    return;
  }
  std::vector<int16_t> out(2 * kPiece);
  uint64_t frames = 0;
  for (auto _ : state) {
    xmp_start_player(ctx, kRate, 0);
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    frames = 0;
    // Played once: the buffer call reports the end instead of looping.
    while (xmp_play_buffer(ctx, out.data(), int(out.size() * sizeof(int16_t)), 1) == 0) frames += kPiece;
    xmp_end_player(ctx);
    benchmark::DoNotOptimize(out.data());
  }
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  setRealTime(state, frames);
}

// The game's path: a module loaded by the mixer, then one 1024-frame block into the ring per
// update, as each frame asks without an output stage.
void BM_MixerModulePath(benchmark::State& state) {
  const std::string file = std::string(DUSTUP_TESTDATA) + "/xm/juho_-_ihana_paiva.xm";
  if (!std::filesystem::exists(file)) {
    state.SkipWithError("no shared XM files");
    return;
  }
  initMixer();
  playMusic(file, 1);
  uint64_t blocks = 0;
  for (auto _ : state) {
    updateMusic(-1);
    blocks++;
  }
  closeMixer();
  setRealTime(state, kMusicBlock);
  // CPU time per second of music.
  state.counters["cpu_per_music_s"] = benchmark::Counter(double(blocks * kMusicBlock) / kRate,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixerModulePath);

}  // namespace
}  // namespace dustup

int main(int argc, char** argv) {
  using namespace dustup;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i < modules().size(); i++) {
    const std::string& name = modules()[i].name;
    benchmark::RegisterBenchmark(("BM_X96Render/" + name).c_str(), BM_X96Render, i)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_XmpRender/" + name).c_str(), BM_XmpRender, i)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_OpenMPTRender/" + name).c_str(), BM_OpenMPTRender, i)->Unit(benchmark::kMillisecond);
    pairs.emplace_back("BM_X96Render/" + name, "BM_XmpRender/" + name);
    pairs.emplace_back("BM_X96Render/" + name, "BM_OpenMPTRender/" + name);
  }
  return runWithRatios(argc, argv, std::move(pairs));
}
