// The A96 container and its two predictive-family decoders, held to hand-built bytes.

#include "audio/a96.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "a96_fixture.h"
#include "audio_test_util.h"
#include "foundation/debug.h"
#include "foundation/temp_dir.h"
#include "peak_memory.h"

namespace dustup {
namespace {

using test::a96File;
using test::tFixtureBits;
using test::tFixtureFrame;
using test::tFixtureHeader;

std::vector<tStereoFrame> decodeOne(const std::vector<uint8_t>& file, int frames = 1) {
  auto stream = test::memoryStreamOf(file);
  tLA96Reader reader;
  reader.attach(*stream);
  std::vector<tStereoFrame> out(size_t(1024 * frames));
  for (int f = 0; f < frames; f++) reader.readFrame(out.data() + 1024 * f);
  return out;
}

TEST(A96Delta, ZigzagStartValuesAndSquareLaw) {
  // a0 = zigzag 255 = -128 (expands to -2080), b0 = zigzag 254 = 127 (2047), codes all zero.
  tFixtureBits b;
  b.put(255, 8).put(254, 8);
  for (int i = 0; i < 8; i++) b.zeroBlock();
  tFixtureFrame f{b.bytes(), 0, 0, 0, 0};
  tFixtureHeader h;
  h.mode = 2;
  auto out = decodeOne(a96File(h, {f}));
  EXPECT_EQ(out[0].left, -2080 + 2047);
  EXPECT_EQ(out[0].right, -2080 - 2047);
  EXPECT_EQ(out[1023].left, -33);

  // Shift 4 for channel A: the right output saturates.
  f.b6 = 4;
  out = decodeOne(a96File(h, {f}));
  EXPECT_EQ(out[0].left, -2080 * 16 + 2047);
  EXPECT_EQ(out[0].right, -32768);
}

TEST(A96Delta, RunningValueWrapsAndExpands) {
  // Channel A starts at 0 and steps by +1 (zigzag code 2) through the first chunk, wrapping
  // from 127 to -128; channel B stays 0.
  tFixtureBits b;
  b.put(0, 8).put(0, 8);
  b.packedBlock(std::vector<uint32_t>(256, 2), 2).zeroBlock();
  for (int k = 1; k < 4; k++) b.zeroBlock().zeroBlock();
  tFixtureHeader h;
  h.mode = 2;
  h.minor = 6;
  auto out = decodeOne(a96File(h, {{b.bytes(), 0, 0, 0, 0}}));
  struct Case { int frame; int value; } cases[] = {
      {0, 0}, {1, 1}, {2, 1}, {3, 3}, {126, 2047}, {127, -2080}, {128, -2047}, {1023, 0}};
  for (auto c : cases) {
    EXPECT_EQ(out[size_t(c.frame)].left, c.value) << "frame " << c.frame;
    EXPECT_EQ(out[size_t(c.frame)].right, c.value) << "frame " << c.frame;
  }
}

TEST(A96Predictive, MidSideChunkScalesAndMixes) {
  // Chunk 0: mid/side, channel A shift 3 with init 1, channel B shift 2 with init 1, mode 0.
  tFixtureBits b;
  b.put(0, 3).put(0, 3);
  b.put(0, 1);
  b.put(3, 4).put(0, 3).put(2, 8).zeroBlock();
  b.put(2, 4).put(0, 3).put(2, 8).zeroBlock();
  for (int k = 1; k < 4; k++) {
    b.put(1, 1);  // independent
    b.put(0, 4).put(0, 3).put(2, 8).zeroBlock();
    b.put(1, 4).put(0, 3).put(1, 8).zeroBlock();
  }
  auto out = decodeOne(a96File(tFixtureHeader{}, {{b.bytes(), 0, 0, 0, 0}}));
  EXPECT_EQ(out[0].left, 12);
  EXPECT_EQ(out[0].right, 4);
  EXPECT_EQ(out[1].left, 0);
  // Independent chunks: left = 1 * 2^0, right = -1 * 2^1 at each chunk start.
  EXPECT_EQ(out[256].left, 1);
  EXPECT_EQ(out[256].right, -2);
  EXPECT_EQ(out[257].left, 0);
}

TEST(A96Predictive, IntegrationModes) {
  // Mono stream: chunk k uses mode k (0..3) over codes that are all +1 (zigzag 2), init 1.
  tFixtureBits b;
  b.put(0, 3);
  for (int k = 0; k < 4; k++) b.put(0, 4).put(uint32_t(k), 3).put(2, 8).packedBlock(std::vector<uint32_t>(256, 2), 2);
  tFixtureHeader h;
  h.streamType = 2;
  tFixtureFrame f{b.bytes(), 2, 0, 0, 0};
  auto out = decodeOne(a96File(h, {f}));
  // mode 0: 1, 1, 1 ..; mode 1: 1, 2, 3 ..; mode 2: 1, 3, 6 ..; mode 3: 1, 4, 10 ..
  int expect[4][3] = {{1, 1, 1}, {1, 2, 3}, {1, 3, 6}, {1, 4, 10}};
  for (int k = 0; k < 4; k++) {
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(out[size_t(256 * k + i)].left, expect[k][i]) << "mode " << k << " value " << i;
      EXPECT_EQ(out[size_t(256 * k + i)].right, expect[k][i]);
    }
  }
}

TEST(A96Predictive, BothChannelsIntegratingAddTheFirstCode) {
  // Both channels mode 1: x[i] = init + r[0] + .. + r[i], so the first code counts too.
  tFixtureBits b;
  b.put(0, 3).put(0, 3);
  for (int k = 0; k < 4; k++) {
    b.put(1, 1);
    b.put(0, 4).put(1, 3).put(2, 8).packedBlock(std::vector<uint32_t>(256, 2), 2);
    b.put(0, 4).put(1, 3).put(0, 8).zeroBlock();
  }
  auto out = decodeOne(a96File(tFixtureHeader{}, {{b.bytes(), 0, 0, 0, 0}}));
  EXPECT_EQ(out[0].left, 2);
  EXPECT_EQ(out[1].left, 3);
  EXPECT_EQ(out[0].right, 0);
}

TEST(A96Predictive, LpcCoefficientFieldIsTwosComplement) {
  // Order 2, shift 8, coefficients 4095 (-1) and 0; the chunk's codes are 100 then zeros:
  // x = 100, (-100 >> 8) = -1, (1 >> 8) = 0. Read as +4095 the second value would be 63.
  tFixtureBits b;
  b.put(1, 3).put(8, 4).put(4095, 12).put(0, 12);
  b.put(0, 4).put(4, 3).packedBlock({200}, 8);
  for (int k = 1; k < 4; k++) b.put(0, 4).put(0, 3).put(0, 8).zeroBlock();
  tFixtureHeader h;
  h.streamType = 2;
  auto out = decodeOne(a96File(h, {{b.bytes(), 2, 0, 0, 0}}));
  EXPECT_EQ(out[0].left, 100);
  EXPECT_EQ(out[1].left, -1);
  EXPECT_EQ(out[2].left, 0);
  EXPECT_EQ(out[1].right, -1);
}

// Four taps (order 2 in the header), only the fourth one set: every value repeats the one four
// before it. The history starts from zero in every chunk, so a chunk of zero codes after a busy
// one is silent, and a lone code repeats every fourth value to the chunk's end.
TEST(A96Predictive, MultiTapLpcHistoryStartsAfreshInEveryChunk) {
  tFixtureBits b;
  b.put(2, 3).put(0, 4).put(0, 12).put(0, 12).put(0, 12).put(1, 12);
  b.put(0, 4).put(4, 3).packedBlock({20, 40, 60, 80}, 8);  // codes 10, 20, 30, 40 (zigzag)
  b.put(0, 4).put(4, 3).zeroBlock();
  b.put(0, 4).put(4, 3).packedBlock({10}, 8);  // code 5
  b.put(0, 4).put(0, 3).put(0, 8).zeroBlock();
  tFixtureHeader h;
  h.streamType = 2;
  auto out = decodeOne(a96File(h, {{b.bytes(), 2, 0, 0, 0}}));
  const int first[8] = {10, 20, 30, 40, 10, 20, 30, 40};
  for (int i = 0; i < 8; i++) EXPECT_EQ(out[size_t(i)].left, first[i]) << i;
  EXPECT_EQ(out[255].left, 40);
  EXPECT_EQ(out[256].left, 0) << "the second chunk continued the first one's history";
  EXPECT_EQ(out[259].left, 0);
  EXPECT_EQ(out[300].left, 0);
  for (int i : {512, 516, 764}) EXPECT_EQ(out[size_t(i)].left, 5) << i;
  for (int i : {513, 514, 515, 767, 768}) EXPECT_EQ(out[size_t(i)].left, 0) << i;
  EXPECT_EQ(out[516].right, 5);
}

struct tErrorCase {
  const char* what;
  tFixtureHeader header;
  std::string message;
};

TEST(A96Header, ChecksRaiseTheirMessages) {
  auto with = [](auto change) {
    tFixtureHeader h;
    change(h);
    return h;
  };
  std::vector<tErrorCase> cases = {
      {"tag", with([](auto& h) { h.tag = "RIFF"; }), "A96: not an LA96 file, tag is \"RIFF\""},
      {"newer", with([](auto& h) { h.minor = 10; }), "A96: version 0.10, this build reads up to 0.9"},
      {"major", with([](auto& h) { h.major = 1; }), "A96: version 1.8, this build reads up to 0.9"},
      {"older", with([](auto& h) { h.minor = 5; h.mode = 2; }),
       "A96: version 0.5 is older than 0.6, which this build no longer reads"},
      {"type", with([](auto& h) { h.streamType = 3; }), "Frame type 3 not supported"},
      {"one-slot delta", with([](auto& h) { h.streamType = 2; h.mode = 2; }),
       "LA96: one-slot mono is a predictive (cmPredictive) frame type"},
      {"pair 0.7/2", with([](auto& h) { h.minor = 7; h.mode = 2; }), "A96: unsupported version/mode pair v0.7/2"},
      {"pair 0.9/3", with([](auto& h) { h.minor = 9; h.mode = 3; }), "A96: unsupported version/mode pair v0.9/3"},
      {"transform mono", with([](auto& h) { h.minor = 9; h.mode = 4; h.streamType = 1; h.chunkSize = 64; }),
       "LA96 transform: only joint stereo is supported"},
      {"frame size", with([](auto& h) { h.frameSize = 512; }), "Framesize must be 1024"},
      {"transform chunk", with([](auto& h) { h.minor = 9; h.mode = 4; }),
       "LA96 transform: file frame holds at most 64 blocks"},
      {"chunk", with([](auto& h) { h.chunkSize = 64; }), "Chunk size must be 256"},
      {"no samples", with([](auto& h) { h.sampleCount = 0; }), "LA96: empty stream"},
      {"directory", with([](auto& h) { h.frameCount = 1000; }), "LA96: frame directory extends past the stream"},
      // A predictive frame read as a transform frame: its first byte is no block count.
      {"transform directory", with([](auto& h) { h.minor = 9; h.mode = 4; h.chunkSize = 64; }),
       "LA96 transform: invalid block count in frame 0"},
  };
  for (const auto& c : cases) {
    auto stream = test::memoryStreamOf(a96File(c.header, {test::silentPredictiveFrame(false)}));
    tLA96Reader reader;
    try {
      reader.attach(*stream);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const tValueError& e) {
      EXPECT_EQ(e.message, c.message) << c.what;
    }
    EXPECT_FALSE(reader.isOpen()) << c.what;
  }
}

TEST(A96Header, VersionModePairsThatOpen) {
  struct { uint16_t minor; uint8_t mode; } ok[] = {{6, 2}, {7, 3}, {8, 2}, {8, 3}};
  for (auto c : ok) {
    tFixtureHeader h;
    h.minor = c.minor;
    h.mode = c.mode;
    auto stream = test::memoryStreamOf(a96File(h, {test::silentPredictiveFrame(false)}));
    tLA96Reader reader;
    reader.attach(*stream);
    EXPECT_TRUE(reader.isOpen()) << c.minor << "/" << int(c.mode);
  }
}

TEST(A96Frames, FrameChecksRaise) {
  tFixtureFrame reservedByte = test::silentPredictiveFrame(false);
  reservedByte.b6 = 1;
  tFixtureFrame monoTag = test::silentPredictiveFrame(false);
  monoTag.b4 = 2;
  tFixtureBits order;
  order.put(5, 3);
  tFixtureBits shift;
  shift.put(0, 3).put(0, 3).put(0, 1).put(15, 4);
  tFixtureBits mode;
  mode.put(0, 3).put(0, 3).put(0, 1).put(0, 4).put(5, 3);
  tFixtureBits lpc;
  lpc.put(0, 3).put(0, 3).put(0, 1).put(0, 4).put(4, 3);
  struct tCase {
    const char* what;
    const tFixtureFrame* frame;
    tFixtureBits* bits;
    const char* message;
  };
  const tCase cases[] = {
      {"reserved", &reservedByte, nullptr, "LA96 predictive: reserved frame header fields must be 0"},
      {"type", &monoTag, nullptr, "LA96 predictive: frame type 2 in a type 0 stream"},
      {"order", nullptr, &order, "LA96 predictive: reserved lpcOrder 5"},
      {"shift", nullptr, &shift, "LA96 predictive: shift 15 is reserved"},
      {"mode", nullptr, &mode, "LA96 predictive: reserved mode 5"},
      {"lpc", nullptr, &lpc, "LA96 predictive: lpc chunk in a filterless group"},
  };
  for (const auto& c : cases) {
    tFixtureFrame frame;
    if (c.frame) frame = *c.frame;
    if (c.bits) frame.payload = c.bits->bytes();
    auto stream = test::memoryStreamOf(a96File(tFixtureHeader{}, {frame}));
    tLA96Reader reader;
    reader.attach(*stream);
    std::vector<tStereoFrame> out(1024);
    try {
      reader.readFrame(out.data());
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const tGeneralError& e) {
      EXPECT_EQ(e.message, c.message) << c.what;
    }
  }
  // A frame without its magic word.
  auto file = a96File(tFixtureHeader{}, {test::silentPredictiveFrame(false)});
  file[128 + 4] = 0x40;
  auto stream = test::memoryStreamOf(file);
  tLA96Reader reader;
  reader.attach(*stream);
  std::vector<tStereoFrame> out(1024);
  EXPECT_THROW_MESSAGE(reader.readFrame(out.data()), tGeneralError, "Expecting magic word 321, but found 320");
}

TEST(A96Frames, TruncatedPayloadNeverReadsOutside) {
  // Every cut of a real frame ends in an error or in a frame decoded from zero padding, never
  // outside the buffers (AddressSanitizer watches).
  auto full = a96File(tFixtureHeader{}, {test::silentPredictiveFrame(false)});
  for (size_t cut = 128 + 4 + 8; cut < full.size(); cut++) {
    std::vector<uint8_t> file(full.begin(), full.begin() + long(cut));
    auto stream = test::memoryStreamOf(file);
    tLA96Reader reader;
    reader.attach(*stream);
    std::vector<tStereoFrame> out(1024);
    EXPECT_THROW(reader.readFrame(out.data()), Exception) << cut;
  }
}

std::vector<std::pair<int, int>> gFrameCalls;
int gEndCalls = 0;

// The short last frame is completed with silence: the ring the mixer streams into must not keep
// the music a looping stream left there 256 blocks earlier.
TEST(A96Stream, ShortLastFrameIsCompletedWithSilence) {
  tFixtureHeader h;
  h.sampleCount = 1025;
  auto stream = test::memoryStreamOf(a96File(h, {test::silentPredictiveFrame(false), test::silentPredictiveFrame(false)}));
  tLA96Reader reader;
  reader.attach(*stream);
  gFrameCalls.clear();
  gEndCalls = 0;
  reader.onFrame = [](int32_t index, tStereoFrame*, int32_t count) { gFrameCalls.push_back({index, count}); };
  reader.onEnd = [] { gEndCalls++; };
  std::vector<tStereoFrame> out(1024, tStereoFrame{0x777, 0x777});
  reader.readFrame(out.data());
  EXPECT_EQ(out[1023].left, 0);
  std::fill(out.begin(), out.end(), tStereoFrame{0x777, 0x777});
  reader.readFrame(out.data());
  for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i].left | out[i].right, 0) << i;
  // Past the end with loop off: silence, again and again.
  std::fill(out.begin(), out.end(), tStereoFrame{0x777, 0x777});
  reader.readFrame(out.data());
  reader.readFrame(out.data());
  EXPECT_EQ(out[0].left, 0);
  EXPECT_EQ(out[1023].right, 0);
  EXPECT_EQ(gFrameCalls, (std::vector<std::pair<int, int>>{{0, 1024}, {1, 1}}));
  EXPECT_EQ(gEndCalls, 1);
}

TEST(A96Stream, SeekAndLoop) {
  tFixtureHeader h;
  h.sampleCount = 3 * 1024;
  auto file = a96File(h, {test::silentPredictiveFrame(false), test::silentPredictiveFrame(false),
                          test::silentPredictiveFrame(false)});
  auto stream = test::memoryStreamOf(file);
  tLA96Reader reader;
  reader.attach(*stream);
  EXPECT_THROW_MESSAGE(reader.seek(5), tGeneralError, "Tried to seek to frame 6/3");
  reader.loop = true;
  reader.seek(3 + 2);
  EXPECT_EQ(reader.currentFrame, 2);
  EXPECT_EQ(reader.stream->position, reader.framePtrs[2]);
  std::vector<tStereoFrame> out(1024);
  reader.readFrame(out.data());
  EXPECT_EQ(reader.currentFrame, 0);
  EXPECT_EQ(reader.stream->position, reader.framePtrs[0]);

  // A directory entry past the stream is refused when seeking to it.
  reader.framePtrs[1] = uint32_t(file.size());
  EXPECT_THROW_MESSAGE(reader.seek(1), tGeneralError, "Frame pointer 1 is outside the stream.");
  reader.close();
  EXPECT_THROW_MESSAGE(reader.readFrame(out.data()), tGeneralError,
                       "Please call open on reader, before performing a readFrame");
  EXPECT_THROW_MESSAGE(reader.seek(0), tGeneralError, "Can not seek on file, as it is not loaded");
}

TEST(A96Stream, OpenRawReadsFramesBackToBack) {
  std::vector<uint8_t> raw;
  for (int i = 0; i < 2; i++) {
    auto b = test::frameBytes(test::silentPredictiveFrame(true));
    raw.insert(raw.end(), b.begin(), b.end());
  }
  raw.insert(raw.begin(), {9, 9, 9});  // the stream is used from its current position
  auto stream = test::memoryStreamOf(raw);
  stream->seek(3);
  tLA96Reader reader;
  reader.openRaw(*stream, 2, 1500);
  EXPECT_EQ(reader.header.frameCount, 2);
  EXPECT_EQ(reader.header.versionMinor, 8);
  auto sound = reader.decodeAll();
  EXPECT_EQ(sound->length, 1500);
  EXPECT_EQ(sound->format, sf16Mono);
  EXPECT_THROW_MESSAGE(reader.seek(1), tGeneralError, "Can not seek to position 1, as file has no framePtrs.");
  EXPECT_THROW_MESSAGE(reader.openRaw(*stream, 1, 10), tValueError, "LA96: frame type 1 cannot stand without a header");
  EXPECT_THROW_MESSAGE(reader.openRaw(*stream, 0, 0), tValueError, "LA96: empty stream");
}

TEST(A96Stream, DecodeAllRefusesMoreSamplesThanFrames) {
  tFixtureHeader h;
  h.sampleCount = 5000;
  auto stream = test::memoryStreamOf(a96File(h, {test::silentPredictiveFrame(false)}));
  tLA96Reader reader;
  reader.attach(*stream);
  EXPECT_THROW(reader.decodeAll(), tValueError);
}

// A directory of 200,000 frames and no frames behind it: 800 KB whose header asks for 819 MB of
// samples. Loading it as the game does is refused before the sound is sized.
TEST(A96Stream, MoreFramesThanTheBytesHoldAreRefusedBeforeTheSoundIsSized) {
  testing::tTempDir dir;
  constexpr int32_t kFrames = 200000;
  tFixtureHeader h;
  h.frameCount = kFrames;
  h.sampleCount = kFrames * 1024;
  std::vector<uint8_t> bytes = a96File(h, {});
  for (int32_t i = 0; i < kFrames; i++) test::putLE(bytes, 128 + 4 * uint32_t(kFrames), 4);
  const std::vector<uint8_t> frame = test::frameBytes(test::silentPredictiveFrame(false));
  bytes.insert(bytes.end(), frame.begin(), frame.end());
  const std::string file = dir.write("bomb.a96", std::string(bytes.begin(), bytes.end()));
  const testing::tChildRun run = testing::runInChild([&] {
    try {
      loadA96(file);
    } catch (const Exception& e) {
      if (e.message == file + ": A96: 200000 frames do not fit the 28 bytes that follow") return 0;
      std::fprintf(stderr, "refused: %s\n", e.message.c_str());
      return 2;
    }
    return 1;
  });
  EXPECT_EQ(run.exitCode, 0) << "0: refused with the message, 1: loaded, 2: another message";
  EXPECT_LT(run.peakMB, 256);
}

}  // namespace
}  // namespace dustup
