// x96: converts XM modules to our X96 format and describes modules.
//   x96 import IN.xm OUT.x96 [--samples raw|delta|a96] [--min-shift N]
//   x96 info IN.x96|IN.xm
//   x96 render IN.x96|IN.xm OUT.wav [--seconds S] [--no-loop]
// render plays the whole song once (until it comes back to a row it played), or S seconds of it,
// looping unless --no-loop ends it at the song's end.
// --min-shift sets the predictive coder's coarsest resolution for quiet passages (0..14, default 2).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "audio/wave.h"
#include "audio/x96.h"
#include "audio/x96_play.h"
#include "audio_encode/x96_write.h"
#include "audio/xm.h"
#include "foundation/debug.h"
#include "foundation/stream.h"
#include "output_file.h"

namespace dustup {
namespace {

int usage() {
  std::fprintf(stderr,
               "usage: x96 import IN.xm OUT.x96 [--samples raw|delta|a96] [--min-shift N]\n"
               "       x96 info IN.x96|IN.xm\n"
               "       x96 render IN.x96|IN.xm OUT.wav [--seconds S] [--no-loop]\n");
  return 2;
}

// The loader's warnings (loop clamps, Amiga periods), which the tool shows while the log stays
// off the screen.
void printWarnings(size_t from) {
  const auto& history = logHistory();
  for (size_t i = from; i < history.size(); i++) {
    if (history[i].level == llWarning) std::fprintf(stderr, "x96: %s\n", history[i].message.c_str());
  }
}

std::unique_ptr<tX96Song> loadModuleFile(const std::string& name) {
  std::unique_ptr<tMemoryStream> input = tMemoryStream::fromFile(name);
  const size_t logged = logHistory().size();
  std::unique_ptr<tX96Song> song = isXM(*input) ? importXM(*input) : loadX96(*input);
  printWarnings(logged);
  return song;
}

int sampleCount(const tX96Song& song) {
  int n = 0;
  for (const auto& instrument : song.instruments) n += int(instrument->samples.size());
  return n;
}

int import(const std::string& in, const std::string& out, const tX96WriteOptions& options) {
  refuseSameFile(in, out);
  std::unique_ptr<tMemoryStream> input = tMemoryStream::fromFile(in);
  const size_t logged = logHistory().size();
  std::unique_ptr<tX96Song> song = importXM(*input);
  printWarnings(logged);
  tMemoryStream coded;
  saveX96(*song, coded, options);
  writeOutput(out, coded.data, coded.size);
  std::printf("%s: %u bytes from %u, %d patterns, %d instruments, %d samples\n", out.c_str(), unsigned(coded.size),
              unsigned(input->size), int(song->patterns.size()), int(song->instruments.size()), sampleCount(*song));
  return 0;
}

constexpr int32_t kRate = 44100;
// A song that never comes back to a row it played is cut at an hour.
constexpr uint64_t kLongestSong = uint64_t(kRate) * 3600;

int info(const std::string& in) {
  std::unique_ptr<tX96Song> song = loadModuleFile(in);
  std::printf("name: %s\nchannels: %d\norders: %d\npatterns: %d\ninstruments: %d\nsamples: %d\n", song->name.c_str(),
              song->channelCount, int(song->orders.size()), int(song->patterns.size()), int(song->instruments.size()),
              sampleCount(*song));
  std::printf("duration: %.2f s\n", double(x96SongFrames(*song, kRate, kLongestSong)) / kRate);
  return 0;
}

// Frames rendered and written at a time: memory stays the same however long the rendering.
constexpr int32_t kRenderBlock = 16384;

int render(const std::string& in, const std::string& out, double seconds, bool noLoop) {
  refuseSameFile(in, out);
  std::unique_ptr<tX96Song> song = loadModuleFile(in);
  const uint64_t songFrames = x96SongFrames(*song, kRate, kLongestSong);
  if (songFrames >= kLongestSong && seconds < 0) {
    std::fprintf(stderr, "x96: the song does not come back to a row it played within an hour; rendering the hour\n");
  }
  uint64_t frames = songFrames;
  if (seconds >= 0) {
    frames = uint64_t(seconds * kRate + 0.5);
    if (noLoop) frames = std::min(frames, songFrames);
  }
  if (frames > uint64_t(INT32_MAX / 4)) throw tValueError("render: too long for a WAVE file");
  tX96Player player(song.get(), false, kRate);
  player.looping = !noLoop;
  tOutputFile output(out);
  tMemoryStream header;
  writeWaveHeader(sf16Stereo, uint32_t(frames * sizeof(tStereoFrame)), header);
  output.write(header.data, header.size);
  std::vector<tStereoFrame> block(kRenderBlock);
  for (uint64_t done = 0; done < frames;) {
    const int32_t n = int32_t(std::min<uint64_t>(kRenderBlock, frames - done));
    player.render(block.data(), n);
    output.write(block.data(), size_t(n) * sizeof(tStereoFrame));
    done += uint64_t(n);
  }
  output.commit();
  std::printf("%s: %u frames, %.2f s\n", out.c_str(), unsigned(frames), double(frames) / kRate);
  return 0;
}

int renderCommand(int argc, char** argv) {
  double seconds = -1;
  bool noLoop = false;
  for (int i = 4; i < argc; i++) {
    const std::string opt = argv[i];
    if (opt == "--no-loop") {
      noLoop = true;
    } else if (opt == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (*end != 0 || !(seconds >= 0)) return usage();
    } else {
      return usage();
    }
  }
  return render(argv[2], argv[3], seconds, noLoop);
}

int run(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1];
  if (command == "info" && argc == 3) return info(argv[2]);
  if (command == "render" && argc >= 4) return renderCommand(argc, argv);
  if (command != "import" || argc < 4) return usage();
  tX96WriteOptions options;
  for (int i = 4; i < argc; i++) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) return usage();
    const std::string value = argv[++i];
    if (opt == "--samples" && (value == "raw" || value == "delta" || value == "a96")) {
      options.samples = value == "raw" ? scRaw : value == "delta" ? scLz4Delta : scA96;
    } else if (opt == "--min-shift") {
      options.a96MinShift = std::atoi(value.c_str());
      if (options.a96MinShift < 0 || options.a96MinShift > 14) return usage();
    } else {
      return usage();
    }
  }
  return import(argv[2], argv[3], options);
}

}  // namespace
}  // namespace dustup

int main(int argc, char** argv) { return dustup::runTool("x96", dustup::run, argc, argv); }
