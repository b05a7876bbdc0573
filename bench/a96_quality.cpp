// a96_quality: the rate-quality table of A96 transform mode at several qualities, predictive
// mode and Vorbis (q2, q4, q6) on the same material: recorded music (a WAVE of the third-party
// test files, when present), the game's own music, a speech-like and a transient-rich signal.
// Each row gives bits per sample (per channel of the input) and the signal-to-noise ratio of the
// decoded result; the goal lines compare transform with predictive at equal SNR and with Vorbis
// at Vorbis q4's bitrate.
//   a96_quality [TESTDATA_DIR]
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/a96.h"
#include "audio_encode/a96_encode.h"
#include "audio/test_signals.h"  // tests/audio
#include "audio/wave.h"
#include "foundation/debug.h"
#include "foundation/stream.h"
#include "music.h"  // tools/mkres
#include "vorbis_reference.h"

namespace dustup {
namespace {

// Owns its samples through a unique_ptr, so a signal can be moved into the list but not copied.
// The measuring functions therefore take it by const reference.
struct tSignal {
  std::string name;
  std::unique_ptr<tSound> sound;
};

// One result line. bitsPerSample is per channel of the input, while kbps is for the whole stream.
// A shortBlocks of -1 means the codec has no block counts, and print() then leaves that part out.
struct tRow {
  std::string codec;
  double bitsPerSample, snr, kbps;
  int shortBlocks = -1, blocks = 0;
};

int channelsOf(const tSound& s) { return s.format == sf16Stereo ? 2 : 1; }

// Compares frame by frame over the original's length, so decoded must hold at least that many
// frames and at least as many channels. The two channel counts are separate strides: for a mono
// original against a stereo decode, frame 3 compares a[3] with decoded[6], the left channel.
double snrOf(const tSound& original, const int16_t* decoded, int decodedChannels) {
  const int channels = channelsOf(original);
  const auto* a = reinterpret_cast<const int16_t*>(original.data);
  double signal = 0, noise = 0;
  for (int32_t i = 0; i < original.length; i++) {
    for (int c = 0; c < channels; c++) {
      const double x = a[size_t(i) * size_t(channels) + size_t(c)];
      const double d = x - decoded[size_t(i) * size_t(decodedChannels) + size_t(c)];
      signal += x * x;
      noise += d * d;
    }
  }
  // An exact decode has no noise and gives INFINITY instead of a division by zero. Otherwise a
  // signal energy 1000 times the noise energy gives 30 dB.
  return noise > 0 ? 10 * std::log10(signal / noise) : INFINITY;
}

tRow a96Row(const tSignal& s, const tA96EncodeOptions& options, const std::string& name) {
  tMemoryStream coded;
  tA96EncodeStats stats = encodeA96(*s.sound, coded, options);
  // The encoder and the reader share this stream, so it goes back to its first byte before the
  // reader attaches.
  coded.seek(0);
  tLA96Reader reader;
  reader.attach(coded);
  std::unique_ptr<tSound> decoded = reader.decodeAll();
  tRow r;
  r.codec = name;
  const double seconds = s.sound->length / 44100.0;
  // The whole coded stream counts, headers included. For 10 s of stereo (882,000 samples) coded in
  // 220,500 bytes this gives 2 bits per sample, and 176.4 kbit/s below.
  r.bitsPerSample = 8.0 * coded.size / (double(s.sound->length) * channelsOf(*s.sound));
  r.kbps = 8.0 * coded.size / seconds / 1000.0;
  r.snr = snrOf(*s.sound, reinterpret_cast<const int16_t*>(decoded->data), channelsOf(*decoded));
  if (options.mode == cmTransform) {
    r.shortBlocks = stats.shortBlocks;
    r.blocks = stats.blocks;
  }
  return r;
}

tRow vorbisRow(const tSignal& s, float quality) {
  const int channels = channelsOf(*s.sound);
  const auto* pcm = reinterpret_cast<const int16_t*>(s.sound->data);
  std::vector<int16_t> stereo(size_t(s.sound->length) * 2);
  // The encoder is given stereo. For mono input channels - 1 is 0, so both sides get the same
  // sample; for stereo it is 1, the right channel.
  for (int32_t i = 0; i < s.sound->length; i++) {
    stereo[2 * size_t(i)] = pcm[size_t(i) * size_t(channels)];
    stereo[2 * size_t(i) + 1] = pcm[size_t(i) * size_t(channels) + size_t(channels - 1)];
  }
  std::vector<uint8_t> ogg = bench::vorbisEncode(stereo.data(), s.sound->length, quality);
  std::vector<int16_t> decoded = bench::tVorbisMemoryDecoder(ogg).decode();
  // Forces the decoded length to that of the input, which keeps snrOf() within the buffer. A
  // missing tail becomes silence and counts as noise.
  decoded.resize(stereo.size(), 0);
  tRow r;
  char name[32];
  std::snprintf(name, sizeof name, "vorbis q%d", int(std::lround(quality * 10)));
  r.codec = name;
  // Divides by the input's channels, not by the two that were encoded, so mono rows compare
  // directly with the A96 rows.
  r.bitsPerSample = 8.0 * double(ogg.size()) / (double(s.sound->length) * channels);
  r.kbps = 8.0 * double(ogg.size()) / (s.sound->length / 44100.0) / 1000.0;
  r.snr = snrOf(*s.sound, decoded.data(), 2);
  return r;
}

// Bits per sample the transform rows need at the given SNR, interpolated between the two rows
// around it (rows ordered by quality), or NAN outside them.
double transformBitsAt(const std::vector<tRow>& transform, double snr) {
  for (size_t i = 0; i + 1 < transform.size(); i++) {
    const tRow &a = transform[i], &b = transform[i + 1];
    // The strict test on b.snr keeps two rows of equal SNR from dividing by zero. Between 30 dB at
    // 2.0 bits and 36 dB at 3.0 bits, a request for 33 dB gives 2.5 bits.
    if (snr >= a.snr && snr <= b.snr && b.snr > a.snr) {
      return a.bitsPerSample + (snr - a.snr) / (b.snr - a.snr) * (b.bitsPerSample - a.bitsPerSample);
    }
  }
  return NAN;
}

void print(const tRow& r) {
  std::printf("  %-22s %6.3f bits/sample %7.1f kbit/s  SNR %5.1f dB", r.codec.c_str(), r.bitsPerSample, r.kbps, r.snr);
  if (r.shortBlocks >= 0) std::printf("  %d of %d blocks short", r.shortBlocks, r.blocks);
  std::printf("\n");
}

void measure(const tSignal& s) {
  std::printf("%s (%.1f s, %s)\n", s.name.c_str(), s.sound->length / 44100.0,
              channelsOf(*s.sound) == 2 ? "stereo" : "mono");
  std::vector<tRow> transform, predictive, vorbis;
  // Keep the qualities ascending: transformBitsAt() looks only at neighbouring rows and expects
  // the SNR to rise between them.
  for (double q : {0.0, 2.0, 4.0, 5.0, 6.0, 8.0, 10.0}) {
    tA96EncodeOptions o;
    o.mode = cmTransform;
    o.quality = q;
    char name[40];
    std::snprintf(name, sizeof name, "transform q%.0f%s", q, q == 5 ? " (default)" : "");
    transform.push_back(a96Row(s, o, name));
    print(transform.back());
  }
  for (int shift : {2, 8, 10, 12}) {
    tA96EncodeOptions o;
    o.mode = cmPredictive;
    o.minShift = shift;
    predictive.push_back(a96Row(s, o, "predictive shift " + std::to_string(shift)));
    print(predictive.back());
  }
  // The goal lines below take vorbis[1] as the q4 row, so the order of this list matters.
  for (float q : {0.2f, 0.4f, 0.6f}) {
    vorbis.push_back(vorbisRow(s, q));
    print(vorbis.back());
  }
  tA96EncodeOptions o;
  o.mode = cmTransform;
  // The target is in whole kbit/s: a measured 127.6 becomes 128. The rate really reached is
  // printed beside it, as it may differ.
  o.bitrate = int(std::lround(vorbis[1].kbps));
  tRow matched = a96Row(s, o, "transform at q4 rate");
  print(matched);
  for (const tRow& p : predictive) {
    // Only predictive rows from 25 to 45 dB get a goal line. This also drops an exact decode,
    // whose SNR is infinite.
    if (p.snr < 25 || p.snr > 45) continue;
    const double bits = transformBitsAt(transform, p.snr);
    // A ratio below 1 means transform needs fewer bits: 2.0 against 4.0 prints 0.50. If no pair of
    // transform rows encloses the SNR, bits is NAN and so is the ratio.
    std::printf("  goal: at %.1f dB transform needs %.3f bits/sample, %.2f of predictive's %.3f\n", p.snr, bits,
                bits / p.bitsPerSample, p.bitsPerSample);
  }
  std::printf("  goal: at Vorbis q4's %.0f kbit/s transform gives %.1f dB (%.0f kbit/s), Vorbis %.1f dB\n\n",
              vorbis[1].kbps, matched.snr, matched.kbps, vorbis[1].snr);
}

int run(int argc, char** argv) {
  std::vector<tSignal> signals;
  const std::string testdata = argc > 1 ? argv[1] : "";
  if (!testdata.empty()) {
    const std::string path = testdata + "/wav/music_ihana_20s.wav";
    tFileStream in(path, 0);
    signals.push_back({"recorded music " + path, readWave(in, path)});
  }
  {
    std::vector<int16_t> music = mkres::buildMusic();
    auto s = std::make_unique<tSound>(sf16Stereo, "dance", 44100 * 20);
    // The size copied is that of the 20-second sound, 882,000 stereo frames, so the built music
    // must be at least that long.
    std::memcpy(s->data, music.data(), s->byteSize());
    signals.push_back({"the game's music (first 20 s)", std::move(s)});
  }
  signals.push_back({"speech-like signal", test::speechSignal(44100 * 10)});
  signals.push_back({"transient-rich signal", test::transientSignal(44100 * 10)});
  for (const tSignal& s : signals) measure(s);
  return 0;
}

}  // namespace
}  // namespace dustup

int main(int argc, char** argv) { return dustup::runTool("a96_quality", dustup::run, argc, argv); }
