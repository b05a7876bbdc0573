// WAVE loading: the files SoX wrote, and hand-built headers for every check.

#include "audio/wave.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "a96_fixture.h"
#include "audio_test_util.h"
#include "testdata.h"
#include "foundation/debug.h"
#include "foundation/temp_dir.h"

namespace dustup {
namespace {

std::string testFile(const std::string& name) { return testDataFile("wav", name); }

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(WaveFiles, PcmFilesLoadAsStored) {
  DUSTUP_NEEDS_TESTDATA("wav");
  struct { const char* file; tSoundFormat format; int bytesPerFrame; } cases[] = {
      {"sine_mono16.wav", sf16Mono, 2}, {"chirp_stereo16.wav", sf16Stereo, 4},
      {"square_mono8.wav", sf8Mono, 1}, {"noise_stereo8.wav", sf8Stereo, 2}};
  for (auto c : cases) {
    auto res = loadWave(testFile(c.file));
    auto* s = dynamic_cast<tSound*>(res.get());
    ASSERT_NE(s, nullptr) << c.file;
    EXPECT_EQ(s->format, c.format) << c.file;
    // The samples are the data chunk's bytes: find them at the end of the file (SoX writes the
    // data chunk last).
    auto bytes = readBytes(testFile(c.file));
    ASSERT_GE(bytes.size(), s->byteSize());
    EXPECT_EQ(std::memcmp(s->data, bytes.data() + bytes.size() - s->byteSize(), s->byteSize()), 0) << c.file;
    EXPECT_GT(s->length, 1000) << c.file;
  }
  // 0.25 s of mono 16-bit.
  auto sine = loadWave(testFile("sine_mono16.wav"));
  EXPECT_EQ(dynamic_cast<tSound*>(sine.get())->length, 11025);
}

TEST(WaveFiles, ImaAdpcmMatchesSox) {
  DUSTUP_NEEDS_TESTDATA("wav");
  for (const char* name : {"sine_mono_ima", "chirp_stereo_ima"}) {
    auto res = loadWave(testFile(std::string(name) + ".wav"));
    auto* s = dynamic_cast<tSound*>(res.get());
    ASSERT_NE(s, nullptr);
    int channels = s->format == sf16Stereo ? 2 : 1;
    auto sox = readBytes(testFile(std::string(name) + ".sox.s16le"));
    size_t values = size_t(s->length) * size_t(channels);
    ASSERT_GE(sox.size() / 2, values) << name;
    // The product form of a step differs from SoX's shift-and-add form by a few units, and a
    // difference then stays in the running sample until the next block header resets it:
    // compare the steps within each block (both files hold 505 samples per block).
    int worstStep = 0;
    double sumDiff = 0;
    auto ref = [&](size_t i) { return int(int16_t(sox[2 * i] | sox[2 * i + 1] << 8)); };
    for (size_t i = size_t(channels); i < values; i++) {
      if ((i / size_t(channels)) % 505 == 0) continue;
      int ours = int(test::samples(*s)[i]) - int(test::samples(*s)[i - size_t(channels)]);
      int theirs = ref(i) - ref(i - size_t(channels));
      worstStep = std::max(worstStep, std::abs(ours - theirs));
      sumDiff += std::abs(int(test::samples(*s)[i]) - ref(i));
    }
    std::printf("[ figures ] %s: %d frames, steps differ from SoX by at most %d, mean difference %.2f\n", name,
                s->length, worstStep, sumDiff / double(values));
    EXPECT_LE(worstStep, 3) << name;
    EXPECT_LT(sumDiff / double(values), 8.0) << name;
    EXPECT_LT(size_t(s->length), sox.size() / 2 / size_t(channels) + 1);
  }
}

TEST(WaveFiles, RefusesOtherRates) {
  DUSTUP_NEEDS_TESTDATA("wav");
  EXPECT_THROW_MESSAGE(loadWave(testFile("rate22050.wav")), tGeneralError,
                       "frequency must be 44100 but was 22050");
}

// A WAVE file from its fmt fields and data bytes.
struct tWaveSpec {
  uint16_t format = 1, channels = 1;
  uint32_t rate = 44100;
  uint16_t blockAlign = 2, bits = 16;
  int fmtSize = 16;
  int extSize = 2;
  uint16_t samplesPerBlock = 0;
  int64_t fact = -1;
  std::vector<uint8_t> data;
  bool withFmt = true, withData = true;
};

std::vector<uint8_t> waveBytes(const tWaveSpec& w) {
  using test::putLE;
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  // An unknown chunk first, odd-sized, to be skipped with its pad byte.
  out.insert(out.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 1, 2, 3, 0});
  if (w.withFmt) {
    out.insert(out.end(), {'f', 'm', 't', ' '});
    putLE(out, uint32_t(w.fmtSize), 4);
    std::vector<uint8_t> f;
    putLE(f, w.format, 2);
    putLE(f, w.channels, 2);
    putLE(f, w.rate, 4);
    putLE(f, w.rate * w.blockAlign, 4);
    putLE(f, w.blockAlign, 2);
    putLE(f, w.bits, 2);
    putLE(f, uint16_t(w.extSize), 2);
    putLE(f, w.samplesPerBlock, 2);
    f.resize(size_t(w.fmtSize), 0);
    out.insert(out.end(), f.begin(), f.end());
  }
  if (w.fact >= 0) {
    out.insert(out.end(), {'f', 'a', 'c', 't', 4, 0, 0, 0});
    putLE(out, uint32_t(w.fact), 4);
  }
  if (w.withData) {
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLE(out, w.data.size(), 4);
    out.insert(out.end(), w.data.begin(), w.data.end());
  }
  return out;
}

std::unique_ptr<tSound> parse(const std::vector<uint8_t>& bytes) {
  auto stream = test::memoryStreamOf(bytes);
  return readWave(*stream, "test.wav");
}

tWaveSpec ima(uint16_t channels, uint16_t align, uint32_t blocks) {
  tWaveSpec w;
  w.format = 0x11;
  w.channels = channels;
  w.bits = 4;
  w.blockAlign = align;
  w.fmtSize = 20;
  w.samplesPerBlock = uint16_t((align - 4 * channels) * 2 / channels + 1);
  w.data.assign(size_t(align) * blocks, 0x00);
  return w;
}

TEST(WaveHeaders, ChecksRaiseTheirMessages) {
  auto with = [](tWaveSpec w, auto change) {
    change(w);
    return w;
  };
  tWaveSpec pcm;
  pcm.data.assign(8, 0);
  struct { const char* what; std::vector<uint8_t> bytes; std::string message; } cases[] = {
      {"riff", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "Invalid WAVE RIFF tag"},
      {"wave", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "Invalid WAVE format tag"},
      {"long chunk", [&] { auto b = waveBytes(pcm); b[b.size() - 9] = 99; return b; }(),
       "WAVE chunk extends past the end of the file"},
      {"short fmt", waveBytes(with(pcm, [](auto& w) { w.fmtSize = 14; })), "WAVE fmt chunk is too short"},
      {"no fmt", waveBytes(with(pcm, [](auto& w) { w.withFmt = false; })), "WAVE has no fmt chunk"},
      {"no data", waveBytes(with(pcm, [](auto& w) { w.withData = false; })), "WAVE has no data chunk"},
      {"rate", waveBytes(with(pcm, [](auto& w) { w.rate = 48000; })), "frequency must be 44100 but was 48000"},
      {"format", waveBytes(with(pcm, [](auto& w) { w.format = 3; })), "WAVE format 3 is not supported"},
      {"pcm 24", waveBytes(with(pcm, [](auto& w) { w.bits = 24; w.channels = 2; })),
       "Invalid PCM audio format 24-bit 2 channels."},
      {"pcm tail", waveBytes(with(pcm, [](auto& w) { w.bits = 8; w.channels = 2; w.data.assign(1001, 128); })),
       "WAVE PCM data ends inside a sample"},
      {"ima fmt", waveBytes(with(ima(1, 256, 1), [](auto& w) { w.fmtSize = 18; })),
       "IMA ADPCM fmt chunk has no samples-per-block field"},
      {"ima ext", waveBytes(with(ima(1, 256, 1), [](auto& w) { w.extSize = 0; })),
       "IMA ADPCM fmt extension is too short"},
      {"ima channels", waveBytes(with(ima(1, 256, 1), [](auto& w) { w.channels = 3; })),
       "IMA ADPCM needs 1 or 2 channels, not 3"},
      {"ima bits", waveBytes(with(ima(1, 256, 1), [](auto& w) { w.bits = 3; })), "IMA ADPCM needs 4 bits per sample, not 3"},
      {"ima small", waveBytes(with(ima(2, 256, 1), [](auto& w) { w.blockAlign = 6; })),
       "IMA ADPCM block is smaller than its channel headers"},
      {"ima spb", waveBytes(with(ima(1, 256, 1), [](auto& w) { w.samplesPerBlock = 500; })),
       "IMA ADPCM block says 500 samples but holds 505"},
      {"ima stereo spb", waveBytes(with(ima(2, 2048, 1), [](auto& w) { w.samplesPerBlock = 2000; })),
       "IMA ADPCM block says 2000 samples but holds 2041"},
      {"ima tail", waveBytes(with(ima(1, 256, 1), [](auto& w) { w.data.resize(300); })), "IMA ADPCM data ends inside a block"},
      {"ima fact", waveBytes(with(ima(1, 256, 2), [](auto& w) { w.fact = 1011; })),
       "IMA ADPCM fact count exceeds the block data"},
      {"ima runs", waveBytes(with(ima(2, 20, 1), [](auto&) {})), "stereo IMA ADPCM payload is not grouped in four-byte runs"},
      {"ima index", waveBytes(with(ima(1, 256, 1), [](auto& w) { w.data[2] = 89; })), "IMA ADPCM step index 89 is out of range"},
  };
  for (const auto& c : cases) {
    try {
      parse(c.bytes);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const tGeneralError& e) {
      EXPECT_EQ(e.message, c.message) << c.what;
    }
  }
}

TEST(WaveHeaders, ImaAdpcmDecodingRules) {
  // Mono, one block of align 12: predictor 1000, index 0, then codes 7, 8+7, 0 (low nibble
  // first): steps of 7: +((7*2+1)*7>>3) = +13, then index 8 -> step 16: -((15*16)>>3) = -30 ..
  tWaveSpec w = ima(1, 12, 1);
  w.data = {0xE8, 0x03, 0, 0, 0xF7, 0x00, 0, 0, 0, 0, 0, 0};
  w.fact = 4;
  auto s = parse(waveBytes(w));
  ASSERT_EQ(s->length, 4);
  EXPECT_EQ(test::samples(*s)[0], 1000);
  EXPECT_EQ(test::samples(*s)[1], 1013);
  EXPECT_EQ(test::samples(*s)[2], 1013 - 30);
  // Code 0 at index 16 (step 34): +(34 >> 3) = +4.
  EXPECT_EQ(test::samples(*s)[3], 1013 - 30 + 4);

  // Stereo: four-byte runs alternate left and right; the fact count cuts the last block.
  tWaveSpec st = ima(2, 16, 2);
  for (size_t b = 0; b < 2; b++) {
    uint8_t* blk = st.data.data() + 16 * b;
    blk[0] = 100;  // left predictor
    blk[4] = 0x38;  // right predictor -200 (0xFF38)
    blk[5] = 0xFF;
    std::fill(blk + 8, blk + 12, 0x11);   // left codes all 1: +(3*7>>3) = +2 first
    std::fill(blk + 12, blk + 16, 0x99);  // right codes all 9: -2 first
  }
  st.fact = 12;  // 9 per block, so the second block gives 3
  auto ss = parse(waveBytes(st));
  ASSERT_EQ(ss->length, 12);
  EXPECT_EQ(test::samples(*ss)[0], 100);
  EXPECT_EQ(test::samples(*ss)[1], -200);
  EXPECT_EQ(test::samples(*ss)[2], 102);
  EXPECT_EQ(test::samples(*ss)[3], -202);
  EXPECT_EQ(test::samples(*ss)[18], 100);  // frame 9: the second block's predictor
  EXPECT_EQ(test::samples(*ss)[19], -200);
}

// Stereo payloads come in pairs of four-byte runs (left, right); an odd number of pairs is as
// whole as an even one, a payload that stops inside a pair is not.
TEST(WaveHeaders, StereoImaAdpcmRunsWholeOrRefused) {
  for (uint16_t align : {12, 16, 20, 24, 28, 32, 36, 40}) {
    tWaveSpec w = ima(2, align, 1);
    const bool whole = (align - 8) % 8 == 0;
    try {
      parse(waveBytes(w));
      EXPECT_TRUE(whole) << align << " accepted";
    } catch (const tGeneralError& e) {
      EXPECT_FALSE(whole) << align << ": " << e.message;
    }
  }
  // Three pairs of runs: the third left run is at payload bytes 16..19, the third right run at
  // 20..23. Code 1 steps +2 from a 0 predictor, code 9 steps -2.
  tWaveSpec w = ima(2, 32, 1);
  std::fill(w.data.begin() + 8 + 16, w.data.begin() + 8 + 20, 0x11);
  std::fill(w.data.begin() + 8 + 20, w.data.end(), 0x99);
  auto s = parse(waveBytes(w));
  ASSERT_EQ(s->length, 25);
  EXPECT_EQ(test::samples(*s)[2 * 16], 0);
  EXPECT_EQ(test::samples(*s)[2 * 17], 2);
  EXPECT_EQ(test::samples(*s)[2 * 17 + 1], -2);
  EXPECT_EQ(test::samples(*s)[2 * 24], 16);
  EXPECT_EQ(test::samples(*s)[2 * 24 + 1], -16);
}

// A data chunk of 2 GiB of 8-bit mono frames holds more frames than a sound can: it is refused
// before anything is read (a sparse file, so the test writes almost nothing).
TEST(WaveFiles, RefusesDataTooLongForASound) {
  testing::tTempDir dir;
  tWaveSpec w;
  w.bits = 8;
  w.blockAlign = 1;
  std::vector<uint8_t> head = waveBytes(w);
  const uint32_t dataSize = 0x80000000u;
  for (int i = 0; i < 4; i++) head[head.size() - 4 + size_t(i)] = uint8_t(dataSize >> (8 * i));
  const std::string path = dir.write("huge.wav", std::string(head.begin(), head.end()));
  std::filesystem::resize_file(path, head.size() + dataSize);
  try {
    loadWave(path);
    ADD_FAILURE() << "accepted";
  } catch (const tGeneralError& e) {
    EXPECT_EQ(e.message, "WAVE data holds 2147483648 frames, a sound holds at most 2147483647");
  }
}

TEST(WaveHeaders, WriteThenReadIsTheSameSound) {
  for (tSoundFormat fmt : {sf16Stereo, sf16Mono, sf8Stereo, sf8Mono}) {
    tSound s(fmt, "w", 333);
    for (uint32_t i = 0; i < s.byteSize(); i++) s.data[i] = uint8_t(i * 37 + 5);
    tMemoryStream out;
    writeWave(s, out);
    out.seek(0);
    auto back = readWave(out, "back");
    EXPECT_EQ(back->format, fmt);
    ASSERT_EQ(back->length, 333);
    EXPECT_EQ(std::memcmp(back->data, s.data, s.byteSize()), 0);
  }
}

}  // namespace
}  // namespace dustup
