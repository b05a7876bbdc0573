// The A96 transform-mode encoder, through the decoder: the entropy coder against the tANS
// decoder, quality against size, block switching at transients, frames that must split to fit,
// the bitrate target, and the lengths and shapes of input a modder may bring.

#include "audio_encode/a96_transform_encode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/a96.h"
#include "audio_encode/a96_entropy_encode.h"
#include "audio/tans.h"
#include "audio_test_util.h"
#include "test_signals.h"

namespace dustup {
namespace {

// Random and extreme coefficients are coded and decoded again under each profile and must match
// value for value. The section length is held both to sectionBytes and to the bits the decoder
// used.
TEST(A96TransformEncode, EntropyCoderRoundTripsThroughTheDecoder) {
  struct Case {
    const char* name;
    int blocks;
    int spread;  // typical magnitude; 0 for the extremes case
  } cases[] = {{"sparse", 3, 1}, {"dense", 2, 40}, {"one block", 1, 3}, {"full frame", 64, 2}, {"extremes", 2, 0}};
  for (int p = 0; p < kA96Profiles; p++) {
    const uint8_t* profile = a96TransformProfile(p);
    // One coder and one decoder serve every case of a profile, so state left over from one section
    // would spoil the next.
    tA96EntropyCoder coder(profile);
    tTansDecoder decoder;
    decoder.setProfile(profile, kA96BandEnd);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "profile " << p << ", " << c.name);
      test::tLcg random(uint32_t(17 + p));
      std::vector<int16_t> q(size_t(c.blocks) * kA96Coefficients, 0);
      for (size_t i = 0; i < q.size(); i++) {
        const int position = int(i % kA96Coefficients);
        if (c.spread == 0) {
          // Full-scale values between long zero stretches, both signs, at band edges too.
          const int16_t extremes[4] = {32767, -32767, -32768, 1};
          // The index uses i, not position, so blocks differ at the same place: position 0 holds
          // 32767 in the first block and -32768 in the second, where 1024 / 97 = 10 and 10 % 4 =
          // 2.
          if (position % 97 == 0 || position == 1023) q[i] = extremes[(i / 97) % 4];
        } else if (random.next() > 0.6 - 0.5 * position / kA96Coefficients) {
          // Fewer values and smaller ones towards high positions, as in music.
          const double scale = c.spread * (1.5 - double(position) / kA96Coefficients);
          q[i] = int16_t(random.next() * scale * (1 + 3 * std::fabs(random.next())));
        }
      }
      tBytes section;
      coder.codeSection(q.data(), c.blocks, section);
      ASSERT_GE(section.size(), 9u);
      EXPECT_EQ(coder.sectionBytes(q.data(), c.blocks), section.size());
      for (size_t k = section.size() - 8; k < section.size(); k++) EXPECT_EQ(section[k], 0) << "guard";
      // Filled with 7 instead of 0, so that a zero the decoder fails to write shows up in the
      // comparison.
      std::vector<int16_t> back(q.size(), 7);
      uint64_t bits = 0;
      ASSERT_EQ(decoder.decode(section.data(), uint32_t(section.size() - 8), c.blocks, back.data(), bits),
                tTansResult::ok);
      // The decoder gets the length without the guard and reports the bits it used: 13 bits take
      // (13 + 7) / 8 = 2 bytes, so the section must be 10 bytes long.
      EXPECT_EQ((bits + 7) / 8 + 8, section.size()) << "section length is exact";
      if (bits % 8 != 0) {
        EXPECT_EQ(section[bits / 8] >> (bits % 8), 0) << "padding";
      }
      EXPECT_EQ(back, q);
    }
  }
}

struct tTransformRun {
  std::unique_ptr<tSound> decoded;
  tA96EncodeStats stats;
  std::vector<uint8_t> file;
  double snr = 0;
  double bitsPerSample = 0;  // per sample of each input channel, whole file
};

// Encodes and decodes in memory, then compares sample by sample with no alignment step, so a delay
// of even one sample in the codec would ruin the SNR.
tTransformRun transformRun(const tSound& sound, double quality, int bitrate = 0) {
  tA96EncodeOptions o;
  o.mode = cmTransform;
  o.quality = quality;
  o.bitrate = bitrate;
  tMemoryStream file;
  tTransformRun r;
  r.stats = encodeA96(sound, file, o);
  r.file = test::bytesOf(file);
  // The reader attaches at the stream's current position, so go back to the header first. The
  // stream must outlive the reader, which still reads from it in decodeAll.
  file.seek(0);
  tLA96Reader reader;
  reader.attach(file);
  r.decoded = reader.decodeAll();
  EXPECT_EQ(r.decoded->format, sf16Stereo);
  EXPECT_EQ(r.decoded->length, sound.length);
  // A mono input comes back on both channels.
  const int channels = sound.format == sf16Stereo ? 2 : 1;
  std::vector<int16_t> decoded(size_t(sound.length) * size_t(channels));
  // Decoded samples are interleaved stereo, so mono sample i is compared with element 2 * i, the
  // left channel.
  for (size_t i = 0; i < decoded.size(); i++) decoded[i] = test::samples(*r.decoded)[channels == 2 ? i : 2 * i];
  r.snr = test::snrDb(test::samples(sound), decoded.data(), decoded.size());
  r.bitsPerSample = 8.0 * double(r.file.size()) / (double(sound.length) * channels);
  return r;
}

// Block types of a transform file, in stream order, read from its frames.
std::vector<int> blockTypes(const std::vector<uint8_t>& file, std::vector<int>* frameBlocks = nullptr) {
  tA96Header h = decodeA96Header(file.data());
  std::vector<int> types;
  for (int f = 0; f < h.frameCount; f++) {
    // The directory behind the header area holds one 32-bit file offset per frame; the payload
    // starts after the eight-byte frame header found there.
    uint32_t at;
    std::memcpy(&at, &file[size_t(kA96HeaderArea + 4 * f)], 4);
    const uint8_t* payload = &file[at + 8];
    const int n = payload[0];
    if (frameBlocks) frameBlocks->push_back(n);
    // The types follow the block count and three 16-bit section lengths, two bits per block from
    // the lowest up: block 5 sits in payload[8], shifted right by 2.
    for (int b = 0; b < n; b++) types.push_back((payload[7 + b / 4] >> (2 * (b % 4))) & 3);
  }
  return types;
}

// A full-scale square wave, the largest coefficients a 16-bit input can give.
std::unique_ptr<tSound> fullScaleSquare(int32_t frames) {
  auto s = std::make_unique<tSound>(sf16Stereo, "square", frames);
  // i counts interleaved samples, so the sign flips every 50 frames, and as 100 is even both
  // channels of a frame get the same value.
  for (int32_t i = 0; i < 2 * frames; i++) test::samples(*s)[i] = (i / 100) % 2 ? 32767 : -32767;
  return s;
}

TEST(A96TransformEncode, QualityAndSizeOfTestSignals) {
  struct Case {
    const char* name;
    std::unique_ptr<tSound> sound;
    // SNR in dB and bits per sample are both strict limits. For three seconds of stereo, 0.25 bits
    // over 264600 samples allows about 8268 bytes, header and directory included.
    double quality, minSnr, maxBits;
  } cases[] = {
      {"music q2", test::musicSignal(44100 * 3), 2, 20, 0.25},
      {"music q5", test::musicSignal(44100 * 3), 5, 30, 0.4},
      {"music q10", test::musicSignal(44100 * 3), 10, 48, 1.2},
      {"speech q5", test::speechSignal(44100 * 3), 5, 24, 0.6},
      {"transients q5", test::transientSignal(44100 * 3), 5, 20, 0.45},
      {"noise q5", test::noiseSignal(44100), 5, 20, 6.5},
      {"square q10", fullScaleSquare(44100), 10, 60, 4.0},
  };
  for (const Case& c : cases) {
    tTransformRun r = transformRun(*c.sound, c.quality);
    std::printf("[ figures ] %-14s SNR %5.1f dB, %.3f bits per sample, profile %d, %d of %d blocks short\n", c.name,
                r.snr, r.bitsPerSample, r.stats.profile, r.stats.shortBlocks, r.stats.blocks);
    EXPECT_GT(r.snr, c.minSnr) << c.name;
    EXPECT_LT(r.bitsPerSample, c.maxBits) << c.name;
    EXPECT_EQ(r.stats.profile, a96TransformProfileFor(c.quality));
    // The first frame header starts right behind the directory of four bytes per frame, and its
    // byte 5 holds the profile.
    EXPECT_EQ(r.file[kA96HeaderArea + 4 * r.stats.frames + 5], r.stats.profile) << "frame header names the profile";
  }
}

TEST(A96TransformEncode, ShortBlocksWhereTheHitsAre) {
  // The transient signal hits at 0.05 s and then after gaps of 0.31, 0.23, 0.42, 0.17 and 0.37 s.
  auto hits = test::transientSignal(44100 * 2);
  tTransformRun r = transformRun(*hits, 5);
  std::vector<int> types = blockTypes(r.file);
  ASSERT_EQ(int(types.size()), r.stats.blocks);
  // Two blocks more than the rounded-up length needs: 88200 samples give 87 + 2 = 89.
  ASSERT_EQ(r.stats.blocks, (hits->length + 1023) / 1024 + 2);
  EXPECT_TRUE(types.front() == 0 || types.front() == 1);
  EXPECT_TRUE(types.back() == 0 || types.back() == 3);
  // Rows are the previous type, columns the next. Type 1 leads into a run of short blocks (2) and
  // type 3 leads out, so 0 1 2 3 0 is valid, while 0 2 and 3 1 are not.
  const int valid[4][4] = {{1, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}, {1, 0, 0, 0}};
  for (size_t b = 1; b < types.size(); b++) EXPECT_TRUE(valid[types[b - 1]][types[b]]) << "block " << b;
  double at = 0.05;
  const double gaps[5] = {0.31, 0.23, 0.42, 0.17, 0.37};
  int hitCount = 0;
  for (int k = 0; at < 2.0; at += gaps[k % 5], k++, hitCount++) {
    // Block b holds samples (b - 1) * 1024 + 448 .. + 1600 in its short windows.
    const int b = int((at * 44100 + 1024 - 448) / 1024);
    EXPECT_TRUE(types[size_t(b)] == 2 || types[size_t(b + 1)] == 2) << "hit at " << at << " s";
  }
  EXPECT_GE(r.stats.shortBlocks, hitCount);
  EXPECT_LE(r.stats.shortBlocks, 2 * hitCount);
  // A steady chord has no transients.
  auto steady = test::musicSignal(44100);
  // The music signal only supplies the stereo buffer; every sample is replaced by a sine that
  // advances 0.02 radians per frame.
  for (int i = 0; i < steady->length * 2; i++) test::samples(*steady)[i] = int16_t(8000 * std::sin(i * 0.01));
  EXPECT_EQ(transformRun(*steady, 5).stats.shortBlocks, 0);
}

TEST(A96TransformEncode, FramesSplitToFitTheirLengthFields) {
  // Loud noise at the top quality needs far more than 64 KiB for 64 blocks.
  auto noise = test::noiseSignal(44100 * 2);
  tTransformRun r = transformRun(*noise, 10);
  std::vector<int> frameBlocks;
  blockTypes(r.file, &frameBlocks);
  int total = 0;
  for (int n : frameBlocks) {
    EXPECT_GE(n, 1);
    EXPECT_LT(n, kA96TransformBlocksPerFrame);
    total += n;
  }
  EXPECT_EQ(total, (noise->length + 1023) / 1024 + 2);
  // The 89 blocks would fit two frames of up to 64, so a third frame shows that size forced the
  // split.
  EXPECT_GT(frameBlocks.size(), 2u);
  EXPECT_GT(r.snr, 45);
}

TEST(A96TransformEncode, BitrateIsMetFromBelow) {
  auto music = test::musicSignal(44100 * 4);
  for (int kbps : {20, 64}) {
    tTransformRun r = transformRun(*music, 5, kbps);
    const double got = 8.0 * double(r.file.size()) / 4.0 / 1000.0;
    std::printf("[ figures ] asked %d kbit/s: %.1f kbit/s at quality %.2f, SNR %.1f dB\n", kbps, got, r.stats.quality,
                r.snr);
    // The whole file counts, header and directory included. At 20 kbit/s, four seconds must take
    // between 8000 and 10200 bytes.
    EXPECT_LE(got, kbps * 1.02);
    EXPECT_GE(got, kbps * 0.8);
  }
}

TEST(A96TransformEncode, LengthsMonoAndSilence) {
  // The short lengths sit around the 1024-sample block edge, where 1024 needs three blocks and
  // 1025 four; 70000 needs 71, more than one frame can hold.
  for (int32_t length : {1, 1023, 1024, 1025, 70000}) {
    SCOPED_TRACE(length);
    auto music = test::musicSignal(length);
    tTransformRun r = transformRun(*music, 5);
    if (length > 1024) {
      EXPECT_GT(r.snr, 25);
    }
    auto speech = test::speechSignal(length);
    tTransformRun m = transformRun(*speech, 5);
    for (int32_t i = 0; i < length; i++) {
      ASSERT_EQ(test::samples(*m.decoded)[2 * i], test::samples(*m.decoded)[2 * i + 1]) << "mono stays mono";
    }
  }
  tSound silence(sf16Stereo, "silence", 44100 * 3);
  tTransformRun r = transformRun(silence, 5);
  // Exact zeros are required, as an SNR says nothing about a signal without energy.
  for (int32_t i = 0; i < silence.length * 2; i++) ASSERT_EQ(test::samples(*r.decoded)[i], 0);
  // The 132 blocks need at least three frames, so the limit leaves about 11 bytes per block with
  // all headers counted.
  EXPECT_LT(r.file.size(), 1500u) << "silence costs almost nothing";
}

// Damaged tables are refused in the decoder's words before a byte is written, for the profile the
// quality codes with; the tables of the other profiles may be anything.
TEST(A96TransformEncode, DamagedProfileTablesAreRefusedLikeTheDecoderRefusesThem) {
  auto music = test::musicSignal(3000);
  const std::vector<uint8_t> builtIn(a96TransformProfiles(), a96TransformProfiles() + kA96ProfileBlobExpanded);
  struct tDamage {
    const char* what;
    int at;  // inside the profile
    uint8_t value;
  };
  const tDamage damages[] = {
      {"selection names table 8", kA96SelectionAt + 5, kA96Tables},
      {"next-state range leaves the states", kA96NextStateAt + 3, 250},
      {"state bits above 8", kA96SymbolAt + 7, 0x0F},
      {"band map", kA96BandMapAt + 4, 1},
  };
  for (const tDamage& d : damages) {
    for (const double quality : {2.0, 5.0, 9.0}) {
      const int p = a96TransformProfileFor(quality);
      SCOPED_TRACE(::testing::Message() << d.what << ", profile " << p);
      std::vector<uint8_t> tables = builtIn;
      tables[size_t(p * kA96ProfileBytes + d.at)] = d.value;
      tA96EncodeOptions o;
      o.mode = cmTransform;
      o.quality = quality;
      o.transformProfiles = tables.data();
      tMemoryStream file;
      try {
        encodeA96(*music, file, o);
        ADD_FAILURE() << "encoded";
      } catch (const tValueError& e) {
        EXPECT_EQ(e.message, "LA96 transform: invalid profile " + std::to_string(p));
      }
      EXPECT_EQ(file.size, 0u);
      // The same damage in another profile's tables leaves this quality's stream as it was.
      std::vector<uint8_t> other = builtIn;
      other[size_t(((p + 1) % kA96Profiles) * kA96ProfileBytes + d.at)] = d.value;
      o.transformProfiles = other.data();
      tMemoryStream coded, reference;
      encodeA96(*music, coded, o);
      o.transformProfiles = nullptr;
      encodeA96(*music, reference, o);
      EXPECT_EQ(test::bytesOf(coded), test::bytesOf(reference));
    }
  }
  // A bitrate search is refused as well, whichever profiles it tries.
  std::vector<uint8_t> tables = builtIn;
  for (int p = 0; p < kA96Profiles; p++) tables[size_t(p * kA96ProfileBytes + kA96SelectionAt)] = kA96Tables;
  tA96EncodeOptions o;
  o.mode = cmTransform;
  o.bitrate = 128;
  o.transformProfiles = tables.data();
  tMemoryStream file;
  EXPECT_THROW(encodeA96(*music, file, o), tValueError);
}

}  // namespace
}  // namespace dustup
