// The X96 loader on hand-built files (every check and its message, the three sample codings),
// prepare (ping-pong unrolling, loop cut, guard samples), and the writer's round trips.

#include "audio/x96.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "audio_encode/a96_encode.h"
#include "audio/x96_play.h"
#include "audio_encode/x96_write.h"
#include "compression_encode/lz4_encoder.h"
#include "foundation/debug.h"
#include "x96_fixture.h"

namespace dustup {
namespace {

using namespace x96test;

// Failures pass through as exceptions, so a test that expects a good file fails on the loader's
// own message, while the refusal tests go through loadError instead.
std::unique_ptr<tX96Song> load(const tBytes& bytes) {
  tMemoryStream stream(bytes);
  return loadX96(stream);
}

// Turns the outcome of a load into text that can be compared: the exception's message, or "loaded"
// when nothing was thrown. "loaded" does not start with "X96: ", so a file that is accepted by
// mistake also fails the prefix check of the cut-file test. Exceptions of other types are not
// caught here and fail the test by escaping.
std::string loadError(const tBytes& bytes) {
  try {
    load(bytes);
  } catch (const Exception& e) {
    return e.message;
  }
  return "loaded";
}

// Value i is i * step, so a sample that lands in the wrong place shows up by its value: ramp(10)
// ends in 900, and ramp(10, 1) makes each value equal its own index. With the default step the
// values leave the 16-bit range after 328 samples.
std::vector<int16_t> ramp(int n, int step = 100) {
  std::vector<int16_t> v;
  for (int i = 0; i < n; i++) v.push_back(int16_t(i * step));
  return v;
}

// Everything but the one instrument keeps the fixture's defaults, so callers change just the field
// they are testing. The sample is copied, and later edits have to go through file.instruments[0].
tX96Bytes songWithSample(const tSampleBytes& sample) {
  tX96Bytes file;
  tInstrumentBytes instrument;
  instrument.samples.push_back(sample);
  file.instruments.push_back(instrument);
  return file;
}

// The length counts samples while the data counts bytes, two per sample: ten values give length 10
// and 20 bytes. Changing one without the other is how the refusal cases build a size mismatch.
tSampleBytes rawSample(const std::vector<int16_t>& values) {
  tSampleBytes s;
  s.length = uint32_t(values.size());
  s.data = rawSamples(values);
  return s;
}

// The expected size pins the layout: a 64-byte header, one byte per order, two per row count, nine
// bytes ahead of the pattern data, then five per cell.
TEST(X96Load, SmallestModuleAndItsFields) {
  tX96Bytes file;
  file.speed = 3;
  file.tempo = 150;
  file.restart = 0;
  // The explicit length 4 is needed because a string built from the bare literal would end at the
  // embedded zero and never carry the "c".
  file.name = std::string("ab\0c", 4);
  file.cells = {49, 1, 0x40, 15, 0x20};
  const tBytes bytes = file.bytes();
  ASSERT_EQ(bytes.size(), 64u + 1 + 2 + 9 + 5);  // the pattern block is 5 bytes
  auto song = load(bytes);
  EXPECT_EQ(song->name, "abc");  // zero bytes are skipped
  EXPECT_EQ(song->channelCount, 1);
  EXPECT_EQ(song->speed, 3);
  EXPECT_EQ(song->tempo, 150);
  EXPECT_EQ(song->orders, tBytes{0});
  ASSERT_EQ(song->patterns.size(), 1u);
  EXPECT_EQ(song->patterns[0]->rowCount, 1);
  EXPECT_TRUE(song->patterns[0]->cell(0, 0) == (tX96Cell{49, 1, 0x40, 15, 0x20}));
  EXPECT_TRUE(song->instruments.empty());
  EXPECT_FALSE(song->prepared);
}

// Nine cells fill three channels over 2 + 1 rows, and cell i has note i + 1 and parameter i, so
// each value tells its place in the file. Pattern 0 takes cells 0 to 5 and pattern 1 takes cells 6
// to 8.
TEST(X96Load, CellsLieRowByRowThenChannelByChannel) {
  tX96Bytes file;
  file.channels = 3;
  file.rows = {2, 1};
  // The play order is the reverse of the storage order, which shows that the patterns are cut from
  // the block in the order of the row counts, not of the orders.
  file.orders = {1, 0};
  for (int i = 0; i < 9; i++) file.cells.insert(file.cells.end(), {uint8_t(i + 1), 0, 0, 0, uint8_t(i)});
  auto song = load(file.bytes());
  // Row 0, channel 2 is cell 2, hence note 3; row 1 begins at cell 3, hence note 4.
  EXPECT_EQ(song->patterns[0]->cell(0, 2).note, 3);
  EXPECT_EQ(song->patterns[0]->cell(1, 0).note, 4);
  // The second pattern starts after 2 * 3 = 6 cells, so its channel 1 is cell 7 with note 8.
  EXPECT_EQ(song->patterns[1]->cell(0, 1).note, 8);
  EXPECT_EQ(song->patterns[1]->cell(0, 2).parameter, 8);
}

// Only the tail is trimmed: the space in front of "Lead" has to survive.
TEST(X96Load, NamesLoseTrailingZerosAndSpaces) {
  tSampleBytes sample = rawSample({1, 2});
  sample.name = "Bass  ";
  tX96Bytes file = songWithSample(sample);
  file.instruments[0].name = " Lead  ";
  auto song = load(file.bytes());
  EXPECT_EQ(song->instruments[0]->name, " Lead");
  EXPECT_EQ(song->instruments[0]->samples[0]->name, "Bass");
}

// Nearly every field gets a value of its own, so two fields read in swapped order are noticed. The
// negative finetune and relative note check that those bytes are read as signed.
TEST(X96Load, InstrumentRecord) {
  tSampleBytes sample = rawSample(ramp(10));
  sample.loopStart = 2;
  sample.loopLength = 3;
  sample.loopType = 1;
  sample.volume = 40;
  sample.finetune = -16;
  sample.panning = 200;
  sample.relativeNote = -12;
  tX96Bytes file = songWithSample(sample);
  tInstrumentBytes& in = file.instruments[0];
  in.fadeout = 0x1234;
  in.vibrato[0] = 1, in.vibrato[1] = 2, in.vibrato[2] = 3, in.vibrato[3] = 4;
  // The four numbers are the flags, the sustain point, the loop start and the loop end. In the
  // flags 1 is enabled, 2 is sustain and 4 is loop, so 7 sets all three and the panning envelope's
  // 1 sets just the first.
  in.volume = {7, 1, 0, 2, {{0, 64}, {10, 32}, {20, 0}}};
  in.panning = {1, 0, 0, 0, {{0, 32}}};
  auto song = load(file.bytes());
  const tX96Instrument& i = *song->instruments[0];
  EXPECT_EQ(i.fadeout, 0x1234);
  EXPECT_EQ(i.vibratoType, 1);
  EXPECT_EQ(i.vibratoSweep, 2);
  EXPECT_EQ(i.vibratoDepth, 3);
  EXPECT_EQ(i.vibratoRate, 4);
  EXPECT_TRUE(i.volumeEnvelope.enabled && i.volumeEnvelope.sustain && i.volumeEnvelope.loop);
  EXPECT_EQ(i.volumeEnvelope.pointCount, 3);
  EXPECT_EQ(i.volumeEnvelope.sustainPoint, 1);
  EXPECT_EQ(i.volumeEnvelope.loopEnd, 2);
  EXPECT_EQ(i.volumeEnvelope.points[1].tick, 10);
  EXPECT_EQ(i.volumeEnvelope.points[1].value, 32);
  EXPECT_TRUE(i.panningEnvelope.enabled && !i.panningEnvelope.sustain);
  const tX96Sample& s = *i.samples[0];
  EXPECT_EQ(s.length, 10);
  // Ten samples plus four guard samples: the loader already makes room for the guards, which
  // prepare fills later.
  EXPECT_EQ(s.data.size(), 14u);
  EXPECT_EQ(s.data[9], 900);
  EXPECT_EQ(s.data[10], 0);  // guard samples wait for prepare
  EXPECT_EQ(s.loopStart, 2);
  EXPECT_EQ(s.loopLength, 3);
  EXPECT_EQ(s.volume, 40);
  EXPECT_EQ(s.finetune, -16);
  EXPECT_EQ(s.panning, 200);
  EXPECT_EQ(s.relativeNote, -12);
}

TEST(X96Load, NoteMapAndSampleForNote) {
  // One sample: no map is stored and every note finds sample 0.
  auto one = load(songWithSample(rawSample({5})).bytes());
  for (int n = 0; n < 96; n++) ASSERT_EQ(sampleForNote(*one->instruments[0], n), one->instruments[0]->samples[0].get());
  // Notes run from 0 to 95; a note on either side of that range gives null rather than an index
  // outside the map.
  EXPECT_EQ(sampleForNote(*one->instruments[0], 96), nullptr);
  EXPECT_EQ(sampleForNote(*one->instruments[0], -1), nullptr);

  tX96Bytes file = songWithSample(rawSample({5}));
  file.instruments[0].samples.push_back(rawSample({6}));
  // With two samples the map is stored, one byte for each of the 96 notes. All point to sample 1
  // except the two ends, so a map shifted by one entry would be caught at note 0.
  file.instruments[0].noteMap.assign(96, 1);
  file.instruments[0].noteMap[0] = 0;
  file.instruments[0].noteMap[95] = 2;  // names no sample
  auto two = load(file.bytes());
  const tX96Instrument& in = *two->instruments[0];
  EXPECT_EQ(sampleForNote(in, 0), in.samples[0].get());
  EXPECT_EQ(sampleForNote(in, 50), in.samples[1].get());
  EXPECT_EQ(sampleForNote(in, 95), nullptr);
}

// One instrument holds a sample in each coding plus an empty one. The raw and delta samples must
// come back exactly; the predictive one only has to stay close.
TEST(X96Load, SampleCodings) {
  // Deltas that wrap around 16 bits: 32767 + 1 is -32768.
  const std::vector<int16_t> values = {100, 32767, -32768, -1, 0, 1234, 1234, -5000};
  tBytes deltas;
  int16_t previous = 0;
  for (int16_t v : values) {
    // The difference is taken modulo 65536, so any step between two 16-bit values fits in 16 bits.
    // The first delta counts from 0 and is 100 itself; from 1234 to -5000 it is -6234, stored as
    // 59302.
    put16(deltas, uint16_t(uint16_t(v) - uint16_t(previous)));
    previous = v;
  }
  tSampleBytes delta;
  delta.length = uint32_t(values.size());
  delta.coding = scLz4Delta;
  // The deltas are packed as bytes, two for each sample, while the length above still counts
  // samples.
  delta.data = lz4Compress(deltas);

  // The predictive coder: a 2,000-sample tone through the encoder's header-less form.
  tSound tone(sf16Mono, "tone", 2000);
  auto* toneData = reinterpret_cast<int16_t*>(tone.data);
  for (int i = 0; i < 2000; i++) toneData[i] = int16_t(std::lrint(8000 * std::sin(i * 0.05)));
  tMemoryStream encoded;
  encodeA96Raw(tone, encoded, 0);
  tSampleBytes predictive;
  predictive.length = 2000;
  predictive.coding = scA96;
  predictive.data = encoded.bytes();

  tX96Bytes file = songWithSample(rawSample(values));
  file.instruments[0].samples.push_back(delta);
  file.instruments[0].samples.push_back(predictive);
  file.instruments[0].samples.push_back(tSampleBytes{});  // empty: no data at all
  auto song = load(file.bytes());
  const auto& samples = song->instruments[0]->samples;
  // This must stop the test on failure, since the lines below index all four samples.
  ASSERT_EQ(samples.size(), 4u);
  for (size_t i = 0; i < values.size(); i++) {
    EXPECT_EQ(samples[0]->data[i], values[i]) << i;
    EXPECT_EQ(samples[1]->data[i], values[i]) << i;
  }
  double worst = 0;
  // The largest error at any one sample is kept, not the mean, so a single bad stretch cannot hide
  // among good ones. The bound of 200 is 2.5 percent of the tone's peak of 8000.
  for (int i = 0; i < 2000; i++) worst = std::max(worst, std::abs(double(samples[2]->data[size_t(i)]) - toneData[i]));
  EXPECT_LT(worst, 200);
  // Sample 30 lies near the first crest, where the tone is 8000 * sin(1.5), about 7980.
  EXPECT_GT(std::abs(samples[2]->data[30]), 1000);
  EXPECT_EQ(samples[3]->length, 0);
  // An empty sample still owns its four guard samples.
  EXPECT_EQ(samples[3]->data.size(), 4u);
}

// Envelopes load as stored: points on one tick (a step, as songs imported from XM have them),
// sustain and loop points past the points, which the player passes over.
TEST(X96Load, EnvelopesLoadAsStored) {
  tX96Bytes file = songWithSample(rawSample(std::vector<int16_t>(10, 20000)));
  file.instruments[0].volume = {3, 7, 0, 0, {{0, 64}, {2, 64}, {2, 8}, {9, 8}}};  // sustain past the points
  // Flags 5 are enabled and loop, with loop start 1 and loop end 0. The loader keeps the loop flag
  // as it is instead of refusing the file.
  file.instruments[0].panning = {5, 0, 1, 0, {{0, 32}, {5, 2}}};               // a loop that runs backwards
  auto song = load(file.bytes());
  const tX96Envelope& v = song->instruments[0]->volumeEnvelope;
  EXPECT_TRUE(v.enabled && v.sustain);
  EXPECT_EQ(v.pointCount, 4);
  EXPECT_EQ(v.sustainPoint, 7);
  EXPECT_EQ(v.points[2].tick, 2);
  EXPECT_EQ(v.points[2].value, 8);
  EXPECT_TRUE(song->instruments[0]->panningEnvelope.loop);
  // Tick 1 lies between two points of value 64. On tick 2 two points meet and the later one
  // counts, so the value drops to 8 at once, without a slope. Tick 30 is past the last point at
  // tick 9 and holds its value.
  EXPECT_EQ(x96EnvelopeValue(v, 1), 64);
  EXPECT_EQ(x96EnvelopeValue(v, 2), 8);
  EXPECT_EQ(x96EnvelopeValue(v, 30), 8);
}

TEST(X96Load, RefusalsInOrder) {
  const tSampleBytes good = rawSample(ramp(10));
  // A case damages an otherwise good file through `edit` and names the complete message expected;
  // `what` is only printed when the case fails.
  struct tCase {
    const char* what;
    std::function<void(tX96Bytes&)> edit;
    std::string message;
  };
  // The figures in the messages follow from the default file. Its one pattern is one row of one
  // channel, 5 bytes, and the good sample is 10 samples in 20 bytes, so a claimed length of 11
  // asks for 22.
  const std::vector<tCase> cases = {
      {"tag", [](tX96Bytes& f) { f.tag[0] = 'M'; }, "X96: not an X96 file, tag is \"MX96\""},
      {"version", [](tX96Bytes& f) { f.version = 2; }, "X96: version 2, this build reads 1"},
      {"no channels", [](tX96Bytes& f) { f.channels = 0; }, "X96: 0 channels"},
      {"33 channels", [](tX96Bytes& f) { f.channels = 33; }, "X96: 33 channels"},
      {"speed 0", [](tX96Bytes& f) { f.speed = 0; }, "X96: speed 0, bpm 125"},
      {"tempo 31", [](tX96Bytes& f) { f.tempo = 31; }, "X96: speed 6, bpm 31"},
      {"257 orders", [](tX96Bytes& f) { f.orders.assign(257, 0); }, "X96: 257 orders, at most 256"},
      {"order", [](tX96Bytes& f) { f.orders = {0, 0, 1}; }, "X96: order 2 names pattern 1 of 1"},
      {"0 rows", [](tX96Bytes& f) { f.rows = {0}; }, "X96: pattern 0 has 0 rows"},
      {"257 rows", [](tX96Bytes& f) { f.rows = {257}; }, "X96: pattern 0 has 257 rows"},
      {"unpacked size", [](tX96Bytes& f) { f.unpackedOverride = 10; },
       "X96: pattern block is 10 bytes, the row counts say 5"},
      {"stored size", [](tX96Bytes& f) { f.storedOverride = 4; }, "X96: stored pattern block size"},
      {"pattern coding", [](tX96Bytes& f) { f.patternCoding = 2; }, "X96: unknown pattern coding 2"},
      {"pattern block past the end", [](tX96Bytes& f) { f.patternCoding = 1, f.storedOverride = 6, f.instruments.clear(); },
       "X96: pattern block needs 6 bytes, 5 are left"},
      {"envelope points", [](tX96Bytes& f) { f.instruments[0].volume.countOverride = 13; },
       "X96: envelope has 13 points"},
      {"loop type", [](tX96Bytes& f) { f.instruments[0].samples[0].loopType = 3; }, "X96: loop type 3"},
      {"loop past the end",
       [](tX96Bytes& f) {
         f.instruments[0].samples[0].name = "Bass";
         // 5 + 6 = 11 is one past the ten samples.
         f.instruments[0].samples[0].loopStart = 5;
         f.instruments[0].samples[0].loopLength = 6;
       },
       "X96: loop runs past the sample \"Bass\""},
      {"loop overflow",
       [](tX96Bytes& f) {
         f.instruments[0].samples[0].loopStart = 4;
         // In 32 bits 4 + 0xFFFFFFFE wraps round to 2, which would look like a loop end inside the
         // sample. The check has to hold without that wrap.
         f.instruments[0].samples[0].loopLength = 0xFFFFFFFE;
       },
       "X96: loop runs past the sample \"smp\""},
      {"empty with data",
       [](tX96Bytes& f) {
         f.instruments[0].samples[0].length = 0;
         // The 20 bytes of data are still there, and it is these that an empty sample may not
         // have.
         f.instruments[0].samples[0].coding = 1;
       },
       "X96: empty sample with data"},
      {"raw size", [](tX96Bytes& f) { f.instruments[0].samples[0].length = 11; },
       "X96: raw sample is 20 bytes, expected 22"},
      {"sample coding", [](tX96Bytes& f) { f.instruments[0].samples[0].coding = 3; }, "X96: unknown sample coding 3"},
      {"sample past the end", [](tX96Bytes& f) { f.instruments[0].samples[0].coding = 1, f.instruments[0].samples[0].storedOverride = 21; },
       "X96: sample \"smp\" needs 21 bytes, 20 are left"},
      {"delta block too small",
       [](tX96Bytes& f) {
         auto& s = f.instruments[0].samples[0];
         // This length is the largest that passes the limit of the "too long" case, so the refusal
         // comes from comparing it with the stored bytes. One byte of LZ4 data yields at most 255
         // bytes, so 4 bytes can never unpack to the two gigabytes claimed.
         s.coding = 1, s.length = 0x3FFFFFFF, s.data = {0x1F, 0, 0, 0};
       },
       "X96: 4 bytes cannot hold the 1073741823 samples of \"smp\""},
      {"too long",
       [](tX96Bytes& f) {
         auto& s = f.instruments[0].samples[0];
         // One sample more than in the case before; at two bytes each that is 2^31 bytes, just
         // beyond a signed 32-bit size.
         s.coding = 1, s.length = 0x40000000;
       },
       "X96: sample \"smp\" of 1073741824 samples is too long"},
      {"predictive stream too small",
       [](tX96Bytes& f) {
         auto& s = f.instruments[0].samples[0];
         s.coding = 2, s.length = 4000, s.data.resize(31);
       },
       "X96: 31 bytes cannot hold the 4000 samples of \"smp\""},
  };
  for (const tCase& c : cases) {
    // A fresh file for each case keeps the edits from adding up; otherwise an earlier fault would
    // be reported in place of the one under test.
    tX96Bytes file = songWithSample(good);
    c.edit(file);
    EXPECT_EQ(loadError(file.bytes()), c.message) << c.what;
  }
}

TEST(X96Load, DamagedDataAndCutFilesAreRefused) {
  // Every cut of a module is refused in the format's own words.
  tX96Bytes file = songWithSample(rawSample(ramp(50)));
  tMemoryStream written;
  {
    // The hand-built raw file is loaded once and then saved through the writer in each packed
    // coding, so the cuts and damage fall on files as the writer makes them.
    auto loaded = load(file.bytes());
    for (tX96SampleCoding coding : {scLz4Delta, scA96}) {
      tX96WriteOptions options;
      options.samples = coding;
      written.clear();
      saveX96(*loaded, written, options);
      const tBytes bytes = written.bytes();
      // The cuts run from the empty file to one byte short of the whole; the full length is left
      // out because it loads.
      for (size_t cut = 0; cut < bytes.size(); cut++) {
        tBytes part(bytes.begin(), bytes.begin() + long(cut));
        const std::string message = loadError(part);
        // rfind with start 0 can match only at the front, so this asks whether the message begins
        // with "X96: ".
        EXPECT_EQ(message.rfind("X96: ", 0), 0u) << "cut at " << cut << ": " << message;
      }
      // Damaged sample data is refused or decodes to something; under the sanitizers this
      // also shows that neither decoder leaves its buffers.
      for (size_t at = bytes.size() - 12; at < bytes.size(); at++) {
        tBytes damaged = bytes;
        // XOR with a nonzero value changes the byte whatever it was, and working on a copy damages
        // one place at a time.
        damaged[at] ^= 0x5A;
        const std::string result = loadError(damaged);
        EXPECT_FALSE(result.empty()) << at;
      }
    }
  }
}

// The loop covers samples 2 to 4. Unrolled, it is those three forwards and then backwards, so the
// length is 2 + 2 * 3 = 8, and samples 5 to 9 are dropped because playback never gets past the
// loop. Both turning samples sound twice in a row.
TEST(X96Prepare, PingPongUnrollsIntoAForwardLoop) {
  tSampleBytes sample = rawSample(ramp(10, 1));  // s0 .. s9 = 0 .. 9
  sample.loopType = ltPingPong;
  sample.loopStart = 2;
  sample.loopLength = 3;
  auto song = load(songWithSample(sample).bytes());
  prepare(*song);
  const tX96Sample& s = *song->instruments[0]->samples[0];
  EXPECT_EQ(s.length, 8);
  EXPECT_EQ(s.loopStart, 2);
  EXPECT_EQ(s.loopLength, 6);
  EXPECT_EQ(s.loopType, ltForward);
  // s0 s1 s2 s3 s4 s4 s3 s2, then the guard samples repeat the loop from its start.
  EXPECT_EQ(s.data, (std::vector<int16_t>{0, 1, 2, 3, 4, 4, 3, 2, 2, 3, 4, 4}));
  EXPECT_TRUE(song->prepared);
}

TEST(X96Prepare, LoopCutGuardsAndOnce) {
  tSampleBytes forward = rawSample(ramp(10, 1));
  forward.loopType = ltForward;
  forward.loopStart = 3;
  // The loop ends at 3 + 2 = 5, so samples 5 to 9 go. It is also shorter than the four guards,
  // which therefore have to run round it twice.
  forward.loopLength = 2;
  tSampleBytes unlooped = rawSample(ramp(6, 1));
  // Loop type none with loop fields left set: the type decides, and the fields have to be cleared.
  unlooped.loopType = ltNone;
  unlooped.loopStart = 1;
  unlooped.loopLength = 2;
  tSampleBytes emptyLoop = rawSample(ramp(6, 1));
  emptyLoop.loopType = ltPingPong;
  // The loop length stays 0, so there is nothing to unroll and the sample ends up as one without a
  // loop.
  emptyLoop.loopStart = 4;
  tX96Bytes file = songWithSample(forward);
  file.instruments[0].samples.push_back(unlooped);
  file.instruments[0].samples.push_back(emptyLoop);
  auto song = load(file.bytes());
  prepare(*song);
  const auto& s = song->instruments[0]->samples;
  // Cut at the loop end; the guards run round the loop (3 4 3 4).
  EXPECT_EQ(s[0]->length, 5);
  EXPECT_EQ(s[0]->data, (std::vector<int16_t>{0, 1, 2, 3, 4, 3, 4, 3, 4}));
  // Without a loop the loop fields become 0 and the guards are silent.
  for (int i : {1, 2}) {
    EXPECT_EQ(s[size_t(i)]->loopType, ltNone) << i;
    EXPECT_EQ(s[size_t(i)]->loopStart, 0) << i;
    EXPECT_EQ(s[size_t(i)]->loopLength, 0) << i;
    EXPECT_EQ(s[size_t(i)]->data, (std::vector<int16_t>{0, 1, 2, 3, 4, 5, 0, 0, 0, 0})) << i;
  }
  // A second prepare changes nothing (a ping-pong loop would otherwise double again).
  s[0]->loopType = ltPingPong;
  // The loop type is set back by hand to tempt a second unrolling, which would make the length 3 +
  // 2 * 2 = 7.
  prepare(*song);
  EXPECT_EQ(s[0]->length, 5);
}

// A song with every kind of content, built in memory as the importer builds it.
std::unique_ptr<tX96Song> richSong() {
  auto song = std::make_unique<tX96Song>();
  song->name = "Rich";
  song->channelCount = 4;
  song->speed = 5;
  song->tempo = 140;
  song->restartPosition = 1;
  song->orders = {0, 1, 0};
  for (int rows : {64, 3}) {
    auto p = std::make_unique<tX96Pattern>(4, rows);
    for (int r = 0; r < rows; r += 4) p->cell(r, r % 4) = tX96Cell{uint8_t(1 + r % 96), 1, 0x30, 4, 0x23};
    song->patterns.push_back(std::move(p));
  }
  auto in = std::make_unique<tX96Instrument>();
  in->name = "Keys";
  in->fadeout = 300;
  in->vibratoDepth = 4;
  in->volumeEnvelope.enabled = true;
  in->volumeEnvelope.pointCount = 2;
  in->volumeEnvelope.points[1] = {40, 12};
  // Notes 0 to 47 play the first sample and 48 to 95 the second, so the map holds both indices and
  // cannot be replaced by a constant.
  for (int n = 0; n < 96; n++) in->noteMap[size_t(n)] = uint8_t(n >= 48);
  for (int k = 0; k < 2; k++) {
    auto s = std::make_unique<tX96Sample>();
    s->name = k ? "hi" : "lo";
    s->allocate(3000);
    // The two samples are tones of different pitch, 0.02 and 0.05 radians per sample, so swapping
    // them would show.
    for (int i = 0; i < 3000; i++) s->data[size_t(i)] = int16_t(std::lrint(12000 * std::sin(i * (0.02 + 0.03 * k))));
    s->loopType = uint8_t(k + 1);
    s->loopStart = 1000;
    s->loopLength = 500;
    s->finetune = -3;
    s->relativeNote = 12;
    in->samples.push_back(std::move(s));
  }
  song->instruments.push_back(std::move(in));
  // An instrument without any samples has to survive the round trip as well.
  song->instruments.push_back(std::make_unique<tX96Instrument>());
  return song;
}

TEST(X96Write, LosslessCodingsGiveTheSameSongBack) {
  auto song = richSong();
  for (tX96SampleCoding coding : {scRaw, scLz4Delta}) {
    tMemoryStream out;
    saveX96(*song, out, {coding, 2});
    // Writing leaves the position at the end of the stream, so it has to go back to the start
    // before loading.
    out.seek(0);
    auto back = loadX96(out);
    // The loader must have read exactly as many bytes as the writer produced, with none left over.
    EXPECT_EQ(out.position, out.size);
    expectSameSong(*song, *back);
  }
}

// Saves the same song at shift 0 and then 6 and measures the largest error in the first sample.
// Both have to stay below 400, about 3 percent of the peak of 12000, and the larger shift may not
// come out closer than the smaller one. The order of the shifts therefore matters.
TEST(X96Write, PredictiveSamplesAtTheStatedQuality) {
  auto song = richSong();
  double previousError = 0;
  for (int shift : {0, 6}) {
    tMemoryStream out;
    saveX96(*song, out, {scA96, shift});
    out.seek(0);
    auto back = loadX96(out);
    const tX96Sample &a = *song->instruments[0]->samples[0], &b = *back->instruments[0]->samples[0];
    // Stops here on a mismatch, because the loop below indexes both samples by the length of one.
    ASSERT_EQ(b.length, a.length);
    double error = 0;
    for (int i = 0; i < a.length; i++) error = std::max(error, std::abs(double(a.data[size_t(i)]) - b.data[size_t(i)]));
    EXPECT_LT(error, 400) << shift;
    EXPECT_GE(error, previousError) << shift;
    previousError = error;
  }
}

TEST(X96Write, PatternsRawOrLz4WhicheverIsSmaller) {
  // The pattern block's coding byte follows the header, the orders and the row counts.
  auto codingOf = [](const tX96Song& song) {
    tMemoryStream out;
    saveX96(song, out);
    // With one order and one pattern this is byte 64 + 1 + 2 = 67.
    return out.data[64 + song.orders.size() + 2 * song.patterns.size()];
  };
  tX96Song song;
  song.channelCount = 2;
  song.orders = {0};
  // 2 channels * 64 rows * 5 bytes make 640 equal bytes.
  song.patterns.push_back(std::make_unique<tX96Pattern>(2, 64));
  EXPECT_EQ(codingOf(song), 1);  // empty cells pack well
  song.patterns[0] = std::make_unique<tX96Pattern>(1, 1);
  song.channelCount = 1;
  // Five different bytes offer no repeat to refer back to, and LZ4 puts a token in front of its
  // literals, so packing would take 6 bytes.
  song.patterns[0]->cell(0, 0) = {1, 2, 3, 4, 5};
  EXPECT_EQ(codingOf(song), 0);  // five bytes do not
}

TEST(X96Write, RefusesWhatTheFormatCannotHold) {
  auto song = richSong();
  song->orders.assign(257, 0);
  tMemoryStream out;
  EXPECT_THROW(saveX96(*song, out), tValueError);
  // The song is built anew because its 257 orders would also be refused, and the channel count
  // would then go untested.
  song = richSong();
  song->channelCount = 33;
  EXPECT_THROW(saveX96(*song, out), tValueError);
  // Speed 0 and a slow tempo are written as the values the player uses for them.
  song = richSong();
  song->speed = 0;
  song->tempo = 20;
  // The refused saves above used the same stream, so it is emptied before a file that will be read
  // back.
  out.clear();
  saveX96(*song, out);
  out.seek(0);
  auto back = loadX96(out);
  // Written as they stood, speed 0 and tempo 20 would give a file that the loader itself refuses;
  // 6 and 125 are stored in their place.
  EXPECT_EQ(back->speed, 6);
  EXPECT_EQ(back->tempo, 125);
}

}  // namespace
}  // namespace dustup
