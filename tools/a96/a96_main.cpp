// a96: converts between WAVE and our A96 format.
//   a96 encode IN.wav OUT.a96 [--mode delta|predictive] [--min-shift N] [--version 6|7|8]
//   a96 encode IN.wav OUT.a96 --mode transform [--quality 0..10 | --bitrate KBPS]
//   a96 decode IN.a96 OUT.wav
// Encoding decodes the result again and prints its size and signal-to-noise ratio.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/a96.h"
#include "audio_encode/a96_encode.h"
#include "audio/wave.h"
#include "foundation/debug.h"
#include "foundation/stream.h"
#include "output_file.h"

namespace dustup {
namespace {

// Returns 2 as well as printing, so a caller can refuse a command line with a single return
// statement and have that value become the result of run.
int usage() {
  std::fprintf(stderr,
               "usage: a96 encode IN.wav OUT.a96 [--mode delta|predictive] [--min-shift N] [--version 6|7|8]\n"
               "       a96 encode IN.wav OUT.a96 --mode transform [--quality 0..10 | --bitrate KBPS]\n"
               "       a96 decode IN.a96 OUT.wav\n");
  return 2;
}

// Every sample value as 16-bit, channels interleaved (8-bit data is unsigned).
std::vector<int16_t> values16(const tSound& s) {
  std::vector<int16_t> v;
  const bool eight = s.format == sf8Mono || s.format == sf8Stereo;
  // Counts single values, not frames: a stereo frame contributes two, left first.
  const uint32_t count = s.byteSize() / (eight ? 1 : 2);
  v.resize(count);
  for (uint32_t i = 0; i < count; i++) {
    // Moves the unsigned midpoint 128 to zero, then scales to the 16-bit range: 128 gives 0, 0
    // gives -32768 and 255 gives 32512.
    v[i] = eight ? int16_t((int(s.data[i]) - 128) * 256) : reinterpret_cast<const int16_t*>(s.data)[i];
  }
  return v;
}

// Codes into memory, writes that to the output, then decodes the same bytes with the ordinary
// reader, so the printed figures describe the stream just written.
int encode(const std::string& in, const std::string& out, const tA96EncodeOptions& options) {
  refuseSameFile(in, out);
  tFileStream input(in, 0);
  std::unique_ptr<tSound> sound = readWave(input, in);
  tMemoryStream coded;
  tA96EncodeStats stats = encodeA96(*sound, coded, options);
  writeOutput(out, coded.data, coded.size);
  // The reader takes its data from the stream the encoder has just filled, so the position has to
  // go back to the start first.
  coded.seek(0);
  tLA96Reader reader;
  reader.attach(coded);
  std::unique_ptr<tSound> decoded = reader.decodeAll();
  std::vector<int16_t> a = values16(*sound), b = values16(*decoded);
  const bool stereo = sound->format == sf16Stereo || sound->format == sf8Stereo;
  // A mono input comes back as stereo from the transform mode: compare its left channel.
  const size_t step = b.size() > a.size() ? 2 : 1;
  double signal = 0, noise = 0;
  // Stops at the end of the shorter signal, so differing lengths never index past either vector.
  for (size_t i = 0; i < a.size() && i * step < b.size(); i++) {
    double d = double(a[i]) - double(b[i * step]);
    signal += double(a[i]) * a[i];
    noise += d * d;
  }
  // An exact round trip has zero noise and is reported as infinite instead of dividing by zero. A
  // signal energy 1000 times the noise energy gives 30 dB.
  double snr = noise > 0 ? 10 * std::log10(signal / noise) : INFINITY;
  // Averages over every channel's samples: 44100 stereo frames in 44100 bytes give 352800 / 88200
  // = 4 bits.
  double bits = 8.0 * coded.size / (double(sound->length) * (stereo ? 2 : 1));
  const char* mode = options.mode == cmDelta ? "delta" : options.mode == cmPredictive ? "predictive" : "transform";
  std::printf("%s: %d frames %s, %s, %u bytes, %.2f bits per sample, SNR %.1f dB\n", out.c_str(),
              sound->length, stereo ? "stereo" : "mono", mode, unsigned(coded.size), bits, snr);
  if (options.mode == cmTransform) {
    // The rate assumes playback at 44100 frames a second: 16000 bytes for 44100 frames print as
    // 128 kbit/s.
    std::printf("quality %.2f, profile %d, %.0f kbit/s, %d of %d blocks short\n", stats.quality, stats.profile,
                8.0 * coded.size * 44100.0 / sound->length / 1000.0, stats.shortBlocks, stats.blocks);
  }
  return 0;
}

int decode(const std::string& in, const std::string& out) {
  refuseSameFile(in, out);
  tFileStream input(in, 0);
  tLA96Reader reader;
  reader.fileName = in;
  reader.attach(input);
  std::unique_ptr<tSound> sound = reader.decodeAll();
  // The whole WAVE is built in memory first, so the output is written only after decoding has
  // finished.
  tMemoryStream wave;
  writeWave(*sound, wave);
  writeOutput(out, wave.data, wave.size);
  std::printf("%s: %d frames\n", out.c_str(), sound->length);
  return 0;
}

int run(int argc, char** argv) {
  if (argc < 4) return usage();
  std::string command = argv[1];
  if (command == "decode" && argc == 4) return decode(argv[2], argv[3]);
  if (command != "encode") return usage();
  tA96EncodeOptions options;
  // Options come in name and value pairs. The inner increment steps onto the value, a name without
  // one ends in usage, and a repeated option keeps its last value.
  for (int i = 4; i < argc; i++) {
    std::string opt = argv[i];
    if (i + 1 >= argc) return usage();
    std::string value = argv[++i];
    if (opt == "--mode" && (value == "delta" || value == "predictive" || value == "transform")) {
      options.mode = value == "delta" ? cmDelta : value == "predictive" ? cmPredictive : cmTransform;
    } else if (opt == "--quality") {
      char* end = nullptr;
      options.quality = std::strtod(value.c_str(), &end);
      // The range test is negated as a whole so that NaN, which fails both comparisons, is refused
      // too; the end pointer catches trailing text such as "5x".
      if (*end != 0 || !(options.quality >= 0 && options.quality <= 10)) return usage();
    } else if (opt == "--bitrate") {
      options.bitrate = std::atoi(value.c_str());
      // Text without a leading number parses as 0, so the lower bound refuses it as well.
      if (options.bitrate < 8 || options.bitrate > 1411) return usage();
    } else if (opt == "--min-shift") {
      options.minShift = std::atoi(value.c_str());
    } else if (opt == "--version") {
      options.versionMinor = std::atoi(value.c_str());
    } else {
      return usage();
    }
  }
  return encode(argv[2], argv[3], options);
}

}  // namespace
}  // namespace dustup

int main(int argc, char** argv) { return dustup::runTool("a96", dustup::run, argc, argv); }
