// The A96 encoders, through the decoder: round trips, quality against size, the container
// versions and the header-less form.

#include "audio_encode/a96_encode.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cstdio>
#include <string>

#include "audio/a96.h"
#include "audio_test_util.h"
#include "foundation/debug.h"
#include "foundation/temp_dir.h"
#include "test_signals.h"

namespace dustup {
namespace {

struct tRoundTrip {
  std::unique_ptr<tSound> decoded;
  tA96EncodeStats stats;
  uint32_t fileBytes = 0;
  double snr = 0;
  double bitsPerSample = 0;  // per sample of each channel, whole file
};

// Encodes into memory, rewinds and decodes the same stream, so the SNR covers encoder and decoder
// together. `length` counts sample frames, hence the factor for the channels: 1000 stereo frames
// in a 1000-byte file are 8000 bits over 2000 samples, or 4 bits per sample.
tRoundTrip roundTrip(const tSound& sound, const tA96EncodeOptions& options) {
  tMemoryStream file;
  tRoundTrip r;
  r.stats = encodeA96(sound, file, options);
  r.fileBytes = file.size;
  file.seek(0);
  tLA96Reader reader;
  reader.attach(file);
  r.decoded = reader.decodeAll();
  int channels = sound.format == sf16Stereo ? 2 : 1;
  r.snr = test::snrDb(test::samples(sound), test::samples(*r.decoded), size_t(sound.length) * size_t(channels));
  r.bitsPerSample = 8.0 * r.fileBytes / (double(sound.length) * channels);
  return r;
}

TEST(A96Encode, LosslessWhenTheSignalFitsEightBitsAtItsShift) {
  // Values that are multiples of 4 within +-127*4, the same on both sides (side 0), and a
  // mono one: every chunk codes exactly at shift 2.
  for (tSoundFormat fmt : {sf16Stereo, sf16Mono}) {
    tSound sound(fmt, "steps", 3000);
    int channels = fmt == sf16Stereo ? 2 : 1;
    test::tLcg g(3);
    for (int i = 0; i < 3000; i++) {
      int16_t v = int16_t(4 * int(std::lrint(g.next() * 100 + 20 * std::sin(i * 0.01))));
      for (int c = 0; c < channels; c++) test::samples(sound)[i * channels + c] = v;
    }
    tA96EncodeOptions o;
    // With no floor on the shift the encoder has to find shift 2 by itself; a floor above 2 would
    // lose bits that multiples of 4 need.
    o.minShift = 0;
    auto r = roundTrip(sound, o);
    // The memcmp below reads as many bytes as the source holds, so a shorter decoded sound has to
    // stop the test here.
    ASSERT_EQ(r.decoded->length, 3000);
    EXPECT_EQ(r.decoded->format, fmt);
    EXPECT_EQ(std::memcmp(r.decoded->data, sound.data, sound.byteSize()), 0) << int(fmt);
  }
}

TEST(A96Encode, QualityAndSizeOfTestSignals) {
  // Measured figures are printed; the bounds below are well inside what was measured, so a
  // broken quantiser, predictor or stereo choice fails them.
  struct Case {
    const char* name;
    std::unique_ptr<tSound> sound;
    tA96CodingMode mode;
    double minSnr;
    double maxBits;
  };
  // Two seconds at 44100 Hz.
  const int32_t n = 44100 * 2;
  Case cases[] = {
      {"speech predictive", test::speechSignal(n), cmPredictive, 30, 6},
      {"music predictive", test::musicSignal(n), cmPredictive, 30, 6},
      {"noise predictive", test::noiseSignal(n), cmPredictive, 30, 9},
      {"speech delta", test::speechSignal(n), cmDelta, 15, 9},
      {"music delta", test::musicSignal(n), cmDelta, 15, 9},
      {"noise delta", test::noiseSignal(n), cmDelta, 10, 9},
  };
  for (auto& c : cases) {
    tA96EncodeOptions o;
    o.mode = c.mode;
    auto r = roundTrip(*c.sound, o);
    std::printf("[ figures ] %-18s SNR %5.1f dB, %.2f bits per sample, %d LPC chunks\n", c.name, r.snr,
                r.bitsPerSample, r.stats.lpcChunks);
    // The two bounds work as a pair: coarser steps could meet the size alone, and finer steps the
    // SNR alone.
    EXPECT_GT(r.snr, c.minSnr) << c.name;
    EXPECT_LT(r.bitsPerSample, c.maxBits) << c.name;
    EXPECT_EQ(r.decoded->length, c.sound->length);
  }
}

TEST(A96Encode, PredictiveBeatsDeltaAtEqualSizeOnMusic) {
  auto music = test::musicSignal(44100);
  // For each delta setting, the best predictive setting that codes no larger must be cleaner.
  std::vector<tRoundTrip> predictive;
  // One run for each minShift from 0 to 8, in order, so an index into `predictive` is also its
  // minShift.
  for (int s = 0; s <= 8; s++) {
    tA96EncodeOptions o;
    o.minShift = s;
    predictive.push_back(roundTrip(*music, o));
  }
  int compared = 0;
  for (int s = 0; s <= 8; s++) {
    tA96EncodeOptions o;
    o.mode = cmDelta;
    o.minShift = s;
    auto d = roundTrip(*music, o);
    // Stays at -1000 when no predictive file is small enough; that delta setting is then skipped,
    // not failed.
    double best = -1000;
    for (auto& p : predictive) {
      // Only files no larger than the delta one count. Against a delta file of 20000 bytes, a
      // predictive one of 20001 is left out however clean it is, so a win cannot come from
      // spending more bits.
      if (p.fileBytes <= d.fileBytes) best = std::max(best, p.snr);
    }
    std::printf("[ figures ] delta minShift %d: %.2f bits, %.1f dB; predictive at no more bits: %.1f dB\n", s,
                d.bitsPerSample, d.snr, best);
    if (best > -1000) {
      EXPECT_GT(best, d.snr) << "delta minShift " << s;
      compared++;
    }
  }
  // Without this the test would pass even if each delta setting had been skipped and nothing
  // compared.
  EXPECT_GT(compared, 0);
  // At minShift 2 the music must also have led the encoder to choose mid/side for at least one
  // chunk.
  EXPECT_GT(predictive[2].stats.midSideChunks, 0);
}

TEST(A96Encode, BrightTonesTakeTheLpcFilters) {
  // High partials defeat the integrating modes; an order-6 filter predicts three sinusoids.
  tSound bright(sf16Mono, "bright", 44100 / 2);
  for (int i = 0; i < bright.length; i++) {
    double t = i / 44100.0;
    // Three partials of 4000 add up to at most 12000, inside the 16-bit range, so no clipping adds
    // tones the filter could not predict.
    test::samples(bright)[i] = int16_t(4000 * (std::sin(2 * M_PI * 5100 * t) + std::sin(2 * M_PI * 7300 * t) +
                                               std::sin(2 * M_PI * 9900 * t)));
  }
  tA96EncodeOptions o;
  auto withFilters = roundTrip(bright, o);
  std::printf("[ figures ] bright tones: SNR %.1f dB, %.2f bits per sample, %d of %d chunks LPC\n", withFilters.snr,
              withFilters.bitsPerSample, withFilters.stats.lpcChunks, 4 * withFilters.stats.frames);
  // A frame counts as four chunks here, so this asks for LPC in more than half of them: with 10
  // frames, at least 21 of 40.
  EXPECT_GT(withFilters.stats.lpcChunks, 2 * withFilters.stats.frames);
  EXPECT_GT(withFilters.snr, 30);
  // The other options stay as they were, so the difference in size comes from the mode alone.
  o.mode = cmDelta;
  auto delta = roundTrip(bright, o);
  EXPECT_LT(withFilters.fileBytes, delta.fileBytes);
}

TEST(A96Encode, VersionsAndModes) {
  auto sound = test::musicSignal(2000);
  // Minor version 6 takes delta only, 7 predictive only and 8 both; 9 is refused even with the
  // mode that 7 and 8 accept.
  struct { int minor; tA96CodingMode mode; bool ok; } cases[] = {
      {6, cmDelta, true}, {7, cmPredictive, true}, {8, cmDelta, true}, {8, cmPredictive, true},
      {6, cmPredictive, false}, {7, cmDelta, false}, {9, cmPredictive, false}};
  for (auto c : cases) {
    tA96EncodeOptions o;
    o.mode = c.mode;
    o.versionMinor = c.minor;
    if (!c.ok) {
      tMemoryStream file;
      EXPECT_THROW(encodeA96(*sound, file, o), tValueError) << c.minor;
      continue;
    }
    auto r = roundTrip(*sound, o);
    EXPECT_GT(r.snr, 15) << c.minor << "/" << int(c.mode);
  }
  // Default options are used here, so the error has to come from the missing samples and not from
  // a refused version or mode.
  tSound empty(sf16Stereo, "empty", 0);
  tMemoryStream file;
  EXPECT_THROW(encodeA96(empty, file), tValueError);
}

TEST(A96Encode, RawFormMatchesTheContainer) {
  std::unique_ptr<tSound> sounds[] = {test::musicSignal(2500), test::speechSignal(2500)};
  for (auto& sound : sounds) {
    tMemoryStream raw;
    // The three bytes in front put the raw data at offset 3, so the encoder has to write, and the
    // reader to start, at the stream's current position rather than at 0.
    raw.writeBlock("pad", 3);
    encodeA96Raw(*sound, raw);
    raw.seek(3);
    tLA96Reader reader;
    // The caller supplies the channel layout, 0 for stereo and 2 for mono, and the length, both
    // taken from the source sound.
    reader.openRaw(raw, sound->format == sf16Stereo ? 0 : 2, sound->length);
    auto fromRaw = reader.decodeAll();
    // The raw encoder was given no options, so the container is made with the defaults too;
    // otherwise the decoded bytes could differ for reasons unrelated to the form.
    tA96EncodeOptions o;
    auto fromFile = roundTrip(*sound, o);
    ASSERT_EQ(fromRaw->byteSize(), fromFile.decoded->byteSize());
    EXPECT_EQ(std::memcmp(fromRaw->data, fromFile.decoded->data, fromRaw->byteSize()), 0);
    // Decoding must use up exactly what the raw encoder wrote, with no bytes left over.
    EXPECT_EQ(raw.position, raw.size);
  }
}

TEST(A96Encode, FileStreamAndMemoryStreamDecodeAlike) {
  // A file stream copies each payload; a memory stream is decoded in place.
  auto sound = test::musicSignal(5000);
  const testing::tTempDir scratch;
  const std::string path = scratch.file("audio_test_music.a96");
  {
    // The inner scope destroys the output stream before the path is opened for reading.
    tFileStream out(path, 1);
    encodeA96(*sound, out);
  }
  {
    // Opening the open file again only rewinds it.
    tLA96Reader reader;
    reader.open(path);
    std::vector<tStereoFrame> frame(1024);
    // Without a frame read first, the check that currentFrame is 0 would say nothing about
    // rewinding.
    reader.readFrame(frame.data());
    tStream* before = reader.stream;
    reader.open(path);
    // The same pointer shows that the second open kept the stream instead of making a new one.
    EXPECT_EQ(reader.stream, before);
    EXPECT_EQ(reader.currentFrame, 0);
    EXPECT_EQ(reader.displayName(), "A96 \"" + path + "\"");
  }
  auto loaded = loadA96(path);
  auto* fromFile = dynamic_cast<tSound*>(loaded.get());
  // The cast gives null if the loader returned something other than a tSound, and the lines below
  // dereference it.
  ASSERT_NE(fromFile, nullptr);
  tA96EncodeOptions o;
  auto fromMemory = roundTrip(*sound, o);
  ASSERT_EQ(fromFile->byteSize(), fromMemory.decoded->byteSize());
  EXPECT_EQ(std::memcmp(fromFile->data, fromMemory.decoded->data, fromFile->byteSize()), 0);
  // Removed early so that the next load fails on a missing file.
  std::remove(path.c_str());
  // The loader names the file in the messages it passes on.
  try {
    loadA96(path);
    ADD_FAILURE() << "missing file loaded";
  } catch (const Exception& e) {
    // Searching backwards from position 0 can only match at the start, so this tests that the
    // message begins with the path and a colon.
    EXPECT_EQ(e.message.rfind(path + ": ", 0), 0u) << e.message;
  }
}

}  // namespace
}  // namespace dustup
