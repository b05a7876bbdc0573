// The X96 player held to the reference tracker player (libopenmpt) on every shared XM: the song
// length until it comes back to a played row, the loudness envelope (RMS over 50 ms windows,
// correlated), the spectral envelope (the long-term spectrum in third-octave bands, compared
// in dB) and the spectrogram over time (semitone bands of every 50 ms frame, correlated); and an XM stored as X96 and read back playing exactly as the imported XM.

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/x96.h"
#include "audio/x96_play.h"
#include "audio_encode/x96_write.h"
#include "audio/xm.h"
#include "foundation/stream.h"
#include "testdata.h"

namespace dustup {
namespace {

// Each XM file in the shared test data is played by tX96Player and by libopenmpt, and the two
// results are compared by length, loudness over time and spectrum. The files' names become test
// parameters; for each one the song is imported, timed, rendered to interleaved 16-bit stereo by
// both players and reduced to window loudness and band levels. A table of exceptions switches off
// single checks for files where the rules of the two players differ. A separate test writes each
// song as X96 in two sample codings, reads it back and requires the same samples as the imported
// song gives.
constexpr int32_t kRate = 44100;
constexpr size_t kWindow = kRate / 20;  // 50 ms

std::vector<std::string> sharedXMs() {
  std::vector<std::string> files;
  const std::filesystem::path dir = testDataDir() / "xm";
  if (std::filesystem::exists(dir)) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() == ".xm") files.push_back(e.path().filename().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::unique_ptr<tX96Song> importFile(const std::string& path) {
  auto stream = tMemoryStream::fromFile(path);
  return importXM(*stream);
}

std::vector<int16_t> renderOurs(tX96Song& song, uint64_t frames) {
  tX96Player player(&song, false, kRate);
  player.looping = false;
  std::vector<int16_t> out(2 * frames);
  // The buffer holds left and right in turn, so the cast relies on a stereo frame being exactly
  // two 16-bit values. With looping off, frames past the song's end come out as silence, which
  // lets a caller ask for more than the song holds. The callers limit songs to an hour, about 159
  // million frames, which fits the 32-bit count.
  player.render(reinterpret_cast<tStereoFrame*>(out.data()), int32_t(frames));
  return out;
}

struct tReference {
  // Stays 0 when libopenmpt cannot open the file, which the test takes as a failure.
  double seconds = 0;
  std::vector<int16_t> frames;
};

// The whole song as libopenmpt plays it once, with linear interpolation.
tReference renderReference(const std::string& path) {
  tMemoryStream file;
  file.loadFromFile(path, 4096, -1);
  openmpt_module* mod = openmpt_module_create_from_memory2(file.data, file.size, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr);
  tReference r;
  if (!mod) return r;
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
  openmpt_module_set_repeat_count(mod, 0);
  r.seconds = openmpt_module_get_duration_seconds(mod);
  std::vector<int16_t> block(2 * 4096);
  for (;;) {
    const size_t n = openmpt_module_read_interleaved_stereo(mod, kRate, 4096, block.data());
    if (n == 0) break;
    // The read returns frames, not samples, and the last block is usually short, so only 2 * n
    // values are taken over.
    r.frames.insert(r.frames.end(), block.begin(), block.begin() + 2 * ptrdiff_t(n));
  }
  openmpt_module_destroy(mod);
  return r;
}

// RMS of both channels over consecutive 50 ms windows.
std::vector<double> loudness(const std::vector<int16_t>& s) {
  std::vector<double> out;
  // A window is 2,205 frames or 4,410 values. An incomplete window at the end is dropped, and less
  // than one window of sound gives an empty list.
  for (size_t start = 0; start + 2 * kWindow <= s.size(); start += 2 * kWindow) {
    double sum = 0;
    for (size_t i = start; i < start + 2 * kWindow; i++) sum += double(s[i]) * s[i];
    out.push_back(std::sqrt(sum / (2 * kWindow)));
  }
  return out;
}

// This is the Pearson correlation over the length both lists share. It ignores a constant factor
// or offset, so one player being louder overall does not count. A list without any variation, or
// an empty one, gives 0 and so fails the 0.9 limit instead of dividing by zero.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; i++) {
    ma += a[i];
    mb += b[i];
  }
  ma /= double(n);
  mb /= double(n);
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; i++) {
    ab += (a[i] - ma) * (b[i] - mb);
    aa += (a[i] - ma) * (a[i] - ma);
    bb += (b[i] - mb) * (b[i] - mb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// An in-place radix-2 transform without scaling; the length must be a power of two. The first loop
// puts the values into bit-reversed order, for 8 values index 1 trades places with 4 and 3 with 6,
// and the test i < j keeps a pair from being swapped back. The second loop joins blocks of
// doubling length.
void fft(std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; i++) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * std::acos(-1.0) / double(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (size_t k = 0; k < len / 2; k++) {
        const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * wk;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
        wk *= w;
      }
    }
  }
}

// Third-octave bands from 50 Hz to 16 kHz.
constexpr int kBands = 26;
// Three bands make an octave, and the start of band b + 1 is the end of band b, so no frequency
// falls between two bands. The last band starts near 16.1 kHz and reaches to about 20.3 kHz.
double bandLow(int b) { return 50.0 * std::pow(2.0, b / 3.0); }

// The long-term spectrum: mean power of 2048-point Hann-windowed frames of the mid signal in
// third-octave bands, in dB relative to the whole.
std::vector<double> bandLevels(const std::vector<int16_t>& s) {
  constexpr size_t kN = 2048;
  std::vector<double> power(kN / 2, 0.0);
  std::vector<std::complex<double>> x(kN);
  for (size_t start = 0; start + 2 * kN <= s.size(); start += 2 * kN) {
    for (size_t i = 0; i < kN; i++) {
      const double hann = 0.5 - 0.5 * std::cos(2 * std::acos(-1.0) * double(i) / kN);
      x[i] = hann * (double(s[start + 2 * i]) + s[start + 2 * i + 1]) / 2;
    }
    fft(x);
    for (size_t k = 0; k < kN / 2; k++) power[k] += std::norm(x[k]);
  }
  // The tiny starting values keep the logarithm finite for silence and for bands that receive
  // nothing.
  std::vector<double> bands(kBands, 1e-9);
  double total = 1e-9;
  // Bin 0 is the constant offset and is left out of the bands and of the total. Dividing by the
  // total makes the levels independent of the overall volume.
  for (size_t k = 1; k < kN / 2; k++) {
    const double f = double(k) * kRate / kN;
    for (int b = 0; b < kBands; b++) {
      if (f >= bandLow(b) && f < bandLow(b + 1)) bands[size_t(b)] += power[k];
    }
    total += power[k];
  }
  for (double& b : bands) b = 10 * std::log10(b / total);
  return bands;
}

// Mean absolute difference in dB over the bands that hold sound in the reference (within
// 40 dB of its loudest band; quieter ones are at the mercy of each player's noise floor).
double spectralDistance(const std::vector<double>& ours, const std::vector<double>& ref) {
  const double top = *std::max_element(ref.begin(), ref.end());
  double sum = 0;
  int n = 0;
  for (size_t b = 0; b < ref.size(); b++) {
    if (ref[b] < top - 40) continue;
    // Our level is raised to the 40 dB floor first, so a band missing on our side costs a limited
    // amount. With the loudest band at -5 dB the floor is -45: a reference of -30 against our -80
    // counts as 15 dB, not 50.
    sum += std::abs(std::max(ours[b], top - 40) - ref[b]);
    n++;
  }
  return n ? sum / n : 0;
}

// The spectrogram over time: for each 50 ms frame, the power of a 4096-point Hann window over the
// mid signal at the frame's start in semitone bands from 110 Hz over six octaves, in dB and held
// to within 60 dB of the frame's strongest band; empty where the frame is quieter than `floor`
// RMS.
constexpr int kSemitones = 72;
std::vector<std::vector<double>> spectrogram(const std::vector<int16_t>& s, double floor) {
  constexpr size_t kN = 4096;
  std::vector<std::vector<double>> out;
  std::vector<std::complex<double>> x(kN);
  for (size_t start = 0; start + 2 * kN <= s.size(); start += 2 * kWindow) {
    double energy = 0;
    for (size_t i = 0; i < kN; i++) {
      const double mid = (double(s[start + 2 * i]) + s[start + 2 * i + 1]) / 2;
      energy += mid * mid;
      x[i] = (0.5 - 0.5 * std::cos(2 * std::acos(-1.0) * double(i) / kN)) * mid;
    }
    out.emplace_back();
    if (std::sqrt(energy / kN) < floor) continue;
    fft(x);
    std::vector<double> bands(kSemitones, 1e-9);
    for (size_t k = 1; k < kN / 2; k++) {
      const int b = int(std::floor(12 * std::log2(double(k) * kRate / kN / 110.0) + 0.5));
      if (b >= 0 && b < kSemitones) bands[size_t(b)] += std::norm(x[k]);
    }
    const double top = 10 * std::log10(*std::max_element(bands.begin(), bands.end()));
    for (double& b : bands) b = std::max(10 * std::log10(b), top - 60);
    out.back() = std::move(bands);
  }
  return out;
}

// How alike two spectrograms are over time: the mean, over the frames sounding in both, of the
// correlation of our frame's bands with the reference's frame (or a neighbour, as the players'
// timings may differ by a few ms).
double spectrogramAgreement(const std::vector<std::vector<double>>& ours, const std::vector<std::vector<double>>& ref) {
  const size_t n = std::min(ours.size(), ref.size());
  double sum = 0;
  int32_t sounding = 0;
  for (size_t i = 0; i < n; i++) {
    if (ours[i].empty() || ref[i].empty()) continue;
    double best = -1;
    for (size_t j = i == 0 ? 0 : i - 1; j <= std::min(i + 1, n - 1); j++) {
      if (!ref[j].empty()) best = std::max(best, correlation(ours[i], ref[j]));
    }
    sum += best;
    sounding++;
  }
  return sounding ? sum / sounding : 1;
}

// Files on which our rules make us sound different on purpose, and the measures that differ.
struct tOnPurpose {
  const char* file;
  bool length, loudness, spectrum, overTime;
  const char* why;
};
const char* const kKeyOffStops =
    "key off on an instrument without a volume envelope stops the channel; the reference only sets its "
    "volume to 0, so a later volume command brings the note back";
const tOnPurpose kOnPurpose[] = {
    {"bidiprecision.xm", false, false, true, true,
     "a cancellation test: a forward and a ping-pong loop of the same wave, inverted, play silence in "
     "both players (RMS 64 here, 290 there); the spectra compared are those of two residuals"},
    {"ft2_k00_is_note_off.xm", false, true, false, false, kKeyOffStops},
    {"ft2_note_off_fade.xm", false, true, false, false, kKeyOffStops},
    {"pansustainrelease.xm", false, true, true, true,
     "a cancellation test of panning envelopes at key off: ours leaves a held sustain point on release "
     "and moves on where the reference keeps FT2's quirks, and the volume column's C x pans to x * 17 "
     "(C8 is 136 where the reference's x * 16 is the centre), so the two channels no longer cancel"},
    {"pattern_loop_mpt.xm", true, true, false, true,
     "pattern loops on several channels of one row each count on their own and the last channel's jump "
     "wins (as FT2 counts them); the reference repeats rows 0..3 four times where we play them six, and "
     "the song comes out 8 rows (0.16 s) longer"},
    {"stereo.xm", false, true, true, true,
     "stereo samples and the Zxx filter macro are ModPlug extensions, not XM: the import knows no "
     "stereo samples and the player no effect 35"},
};

const tOnPurpose* onPurpose(const std::string& file) {
  for (const tOnPurpose& d : kOnPurpose) {
    // The whole name with its extension must match; a file that is not in the table has to pass
    // every check.
    if (file == d.file) return &d;
  }
  return nullptr;
}

class X96Reference : public ::testing::TestWithParam<std::string> {};

TEST_P(X96Reference, PlaysLikeTheReferencePlayer) {
  const std::string path = testDataFile("xm", GetParam());
  std::unique_ptr<tX96Song> song = importFile(path);
  tX96Player timing(song.get(), false, kRate);
  const uint64_t ourFrames = timing.skipToEnd(uint64_t(kRate) * 3600);
  ASSERT_TRUE(timing.ended);
  const double ours = double(ourFrames) / kRate;
  const double row = timing.rowTicks * 2.5 / timing.tempo;

  const tReference ref = renderReference(path);
  ASSERT_GT(ref.seconds, 0) << "libopenmpt cannot read " << path;
  const tOnPurpose* differs = onPurpose(GetParam());
  if (!differs || !differs->length) {
    EXPECT_NEAR(ours, ref.seconds, row + 1e-6);
  }

  const std::vector<int16_t> mine = renderOurs(*song, std::max<uint64_t>(ourFrames, ref.frames.size() / 2));
  const double r = correlation(loudness(mine), loudness(ref.frames));
  const std::vector<double> a = bandLevels(mine), b = bandLevels(ref.frames);
  const double spectral = correlation(a, b);
  const double distance = spectralDistance(a, b);
  const double overTime = spectrogramAgreement(spectrogram(mine, 100), spectrogram(ref.frames, 100));
  std::printf("%-28s ours %8.3f s  libopenmpt %8.3f s  row %.3f s  loudness r %.3f  spectrum r %.3f  %.1f dB  "
              "spectrogram r %.3f\n",
              GetParam().c_str(), ours, ref.seconds, row, r, spectral, distance, overTime);
  if (differs) std::printf("%-28s differs on purpose: %s\n", "", differs->why);
  if (!differs || !differs->loudness) {
    EXPECT_GE(r, 0.9);
  }
  if (!differs || !differs->spectrum) {
    EXPECT_GE(spectral, 0.9);
    EXPECT_LE(distance, 3.0);
  }
  if (!differs || !differs->overTime) {
    EXPECT_GE(overTime, 0.8);
  }
}

// Without the shared files the table above has no rows; this says so rather than pass.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(X96Reference);
TEST(X96ReferenceFiles, ArePresent) {
  DUSTUP_NEEDS_TESTDATA("xm");
  EXPECT_FALSE(sharedXMs().empty()) << "no XM files in " << (testDataDir() / "xm").string();
}

INSTANTIATE_TEST_SUITE_P(SharedXMs, X96Reference, ::testing::ValuesIn(sharedXMs()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // The last three characters are the extension, which sharedXMs
                           // guarantees. GoogleTest accepts only letters, digits and underscores
                           // here and needs the names to be unique, so two files that differ only
                           // in punctuation would clash.
                           std::string name = info.param.substr(0, info.param.size() - 3);
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Stored as X96 with lossless samples and read back, a song plays sample for sample as the
// imported XM does.
TEST(X96Stored, PlaysExactlyAsTheImportedXM) {
  DUSTUP_NEEDS_TESTDATA("xm");
  for (const std::string& name : sharedXMs()) {
    SCOPED_TRACE(name);
    const std::string path = testDataFile("xm", name);
    std::unique_ptr<tX96Song> imported = importFile(path);
    std::vector<std::unique_ptr<tX96Song>> loaded;
    for (tX96SampleCoding coding : {scRaw, scLz4Delta}) {
      tMemoryStream stored;
      tX96WriteOptions options;
      options.samples = coding;
      saveX96(*imported, stored, options);
      stored.seek(0);
      loaded.push_back(loadX96(stored));
    }
    const uint64_t frames = x96SongFrames(*imported, kRate, uint64_t(kRate) * 3600);
    const std::vector<int16_t> expected = renderOurs(*imported, frames);
    for (const auto& song : loaded) EXPECT_TRUE(renderOurs(*song, frames) == expected);
  }
}

}  // namespace
}  // namespace dustup
