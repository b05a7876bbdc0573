// XM import on hand-built files (every check, warning and conversion), the shared real and
// damaged XM files, and XM -> X96 -> song giving exactly the imported song.

#include "audio/xm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <functional>

#include "audio/x96_play.h"
#include "audio_encode/x96_write.h"
#include "foundation/debug.h"
#include "x96_fixture.h"
#include "testdata.h"

namespace dustup {
namespace {

using namespace x96test;

// One sample as the builder stores it. The size and loop fields are written as given and never
// derived from data, so a test can make them disagree, such as a length of 11 over 10 bytes of
// data.
struct tXMSample {
  std::string name = "smp";
  uint32_t length = 0, loopStart = 0, loopLength = 0;  // in bytes, as stored
  uint8_t volume = 64, type = 0, panning = 128;
  int8_t finetune = 0, relativeNote = 0;
  tBytes data;  // delta-coded bytes
  uint8_t reserved = 0;  // 0xAD: 4-bit packed data
  // Writes exactly 40 bytes: three 32-bit fields, six single bytes and a 22-byte name. That
  // matches the sample header size the instrument announces, so a change here must change the 40
  // written there too. The data is not written here because it follows after all the heads.
  void writeHead(tBytes& out) const {
    put32(out, length);
    put32(out, loopStart);
    put32(out, loopLength);
    out.insert(out.end(), {volume, uint8_t(finetune), type, panning, uint8_t(relativeNote), reserved});
    putField(out, name, 22);
  }
};

struct tXMEnvelope {
  std::vector<std::pair<uint16_t, uint16_t>> points;
  // Negative means that the number of points is written; any other value goes into the count byte
  // as it is, so 20 can be claimed over 12 points.
  int count = -1;  // other than the points given
  uint8_t sustain = 0, loopStart = 0, loopEnd = 0, flags = 0;
};

struct tXMInstrument {
  std::string name = "ins";
  // The number of bytes the header really takes up in the output. The fields fill 241 bytes when
  // there are samples and 29 when there are none; the rest is zero padding.
  uint32_t headerSize = 263;
  int64_t declaredSize = -1;  // a header size field other than the bytes written
  tBytes noteMap;
  tXMEnvelope volume, panning;
  uint8_t vibrato[4] = {0, 0, 0, 0};
  uint16_t fadeout = 0;
  std::vector<tXMSample> samples;
  // Writes the header, then every sample head, then every sample's data. A reader therefore finds
  // the second sample's data only by consuming exactly the first one's bytes.
  void write(tBytes& out) const {
    const size_t start = out.size();
    put32(out, declaredSize >= 0 ? uint32_t(declaredSize) : headerSize);
    putField(out, name, 22);
    out.push_back(0);
    put16(out, uint32_t(samples.size()));
    // Without samples the header stops after the count, at 4 + 22 + 1 + 2 = 29 bytes, and only the
    // padding below follows.
    if (!samples.empty()) {
      put32(out, 40);
      // Works on a copy, since write is const. An unset map becomes 96 zeros, which sends every
      // note to the first sample.
      tBytes map = noteMap;
      map.resize(96);
      out.insert(out.end(), map.begin(), map.end());
      // Each envelope takes 12 slots of 4 bytes whatever its point count: the tick in the low
      // half, the value in the high half, and zeros in unused slots. Points beyond the twelfth are
      // not written.
      for (const tXMEnvelope* e : {&volume, &panning}) {
        for (size_t i = 0; i < 12; i++) {
          put32(out, i < e->points.size() ? uint32_t(e->points[i].first | e->points[i].second << 16) : 0);
        }
      }
      out.push_back(uint8_t(volume.count >= 0 ? volume.count : int(volume.points.size())));
      out.push_back(uint8_t(panning.count >= 0 ? panning.count : int(panning.points.size())));
      // The order is fixed by the format: the three positions of the volume envelope, the three of
      // the panning envelope, and only then the two flag bytes.
      out.insert(out.end(), {volume.sustain, volume.loopStart, volume.loopEnd, panning.sustain, panning.loopStart,
                             panning.loopEnd, volume.flags, panning.flags});
      out.insert(out.end(), vibrato, vibrato + 4);
      put16(out, fadeout);
    }
    // Pads the header or cuts it. With headerSize 240 the last of the 241 field bytes is dropped,
    // which gives a header too short for an instrument with samples.
    out.resize(start + headerSize, 0);
    for (const auto& s : samples) s.writeHead(out);
    for (const auto& s : samples) out.insert(out.end(), s.data.begin(), s.data.end());
  }
};

struct tXMPattern {
  uint16_t rows = 64;
  tBytes packed;
  // The fixed fields take 4 + 1 + 2 + 2 = 9 bytes and the padding is computed as headerSize - 9,
  // so a smaller value would eat into bytes already written. Use declaredSize to claim a smaller
  // header.
  uint32_t headerSize = 9;    // at least 9
  int64_t declaredSize = -1;  // a header size field other than the bytes written
};

// A whole module whose defaults form a valid song: two channels and one empty pattern of 64 rows,
// played once. A test changes only the fields it is about, then calls bytes(). The declared and
// override fields change what the file claims without moving the bytes that follow.
struct tXMFile {
  std::string id = "Extended Module: ";
  std::string name = "tune";
  uint8_t marker = 0x1A;
  uint16_t version = 0x0104;
  // Counted from the size field itself: 20 bytes of fixed fields plus the order table, so 276
  // leaves room for 256 orders. A given value must be at least 20, because the table gets
  // headerSize - 20 bytes.
  int64_t headerSize = -1;  // 276 unless given
  int64_t declaredHeaderSize = -1;  // a header size field other than the bytes written
  uint16_t restart = 0, channels = 2, flags = 1, speed = 6, bpm = 125;
  tBytes orders = {0};
  int songLengthOverride = -1;
  std::vector<tXMPattern> patterns = {tXMPattern{}};
  std::vector<tXMInstrument> instruments;

  // Lays out 60 bytes of identification, the song header, the patterns and then the instruments.
  // Nothing is checked here, so contradictory fields come out as they were set.
  tBytes bytes() const {
    tBytes out;
    putField(out, id, 17);
    putField(out, name, 20);
    out.push_back(marker);
    putField(out, "tracker", 20);
    put16(out, version);
    put32(out, declaredHeaderSize >= 0 ? uint32_t(declaredHeaderSize) : headerSize >= 0 ? uint32_t(headerSize) : 276);
    put16(out, songLengthOverride >= 0 ? uint32_t(songLengthOverride) : uint32_t(orders.size()));
    for (uint32_t v : {uint32_t(restart), uint32_t(channels), uint32_t(patterns.size()), uint32_t(instruments.size()),
                       uint32_t(flags), uint32_t(speed), uint32_t(bpm)}) {
      put16(out, v);
    }
    // The table is padded with zeros or cut to the room the header leaves, while the song length
    // field still gives the full number of orders. Five orders in a 24-byte header therefore store
    // only four.
    tBytes table = orders;
    table.resize(size_t(headerSize >= 0 ? headerSize - 20 : 256), 0);
    out.insert(out.end(), table.begin(), table.end());
    for (const auto& p : patterns) {
      put32(out, p.declaredSize >= 0 ? uint32_t(p.declaredSize) : p.headerSize);
      out.push_back(0);
      put16(out, p.rows);
      put16(out, uint32_t(p.packed.size()));
      out.resize(out.size() + p.headerSize - 9, 0);
      out.insert(out.end(), p.packed.begin(), p.packed.end());
    }
    for (const auto& i : instruments) i.write(out);
    return out;
  }
};

// The stream ends with this call, so the returned song has to own everything it holds.
std::unique_ptr<tX96Song> import(const tBytes& bytes) {
  tMemoryStream stream(bytes);
  return importXM(stream);
}

// Gives the refusal's message, or "imported" on success, so one string comparison covers both
// outcomes. Only Exception is caught: any other type escapes and fails the test, which keeps a
// stray standard library error from passing as a refusal.
std::string importError(const tBytes& bytes) {
  try {
    import(bytes);
  } catch (const Exception& e) {
    return e.message;
  }
  return "imported";
}

// The warnings logged while running f.
std::vector<std::string> warningsOf(const std::function<void()>& f) {
  // The log is shared by the whole test run, so the size before the call marks where f's own
  // messages begin. Messages of other levels are skipped.
  const size_t from = logHistory().size();
  f();
  std::vector<std::string> out;
  for (size_t i = from; i < logHistory().size(); i++) {
    if (logHistory()[i].level == llWarning) out.push_back(logHistory()[i].message);
  }
  return out;
}

// The smallest file with a playable sample: one instrument whose empty note map sends every note
// to this sample. Both are the last things in the file, so a cut or an overlong sample length runs
// straight into the end.
tXMFile withSample(const tXMSample& sample) {
  tXMFile file;
  tXMInstrument instrument;
  instrument.samples.push_back(sample);
  file.instruments.push_back(instrument);
  return file;
}

TEST(XMImport, IsXM) {
  tXMFile file;
  tMemoryStream stream(file.bytes());
  stream.seek(0);
  EXPECT_TRUE(isXM(stream));
  // The check must leave the position as it found it, since callers go on to import from the same
  // stream.
  EXPECT_EQ(stream.position, 0u);
  const tBytes bytes = file.bytes();
  // One byte short of the 60 that come before the song header: 17 + 20 + 1 + 20 + 2.
  tBytes head(bytes.begin(), bytes.begin() + 59);
  tMemoryStream shortStream(head);
  EXPECT_FALSE(isXM(shortStream));
  // Only the seventeenth character differs, a space in the real id, so the comparison has to cover
  // the trailing space too.
  file.id = "Extended Module:_";
  tMemoryStream other(file.bytes());
  EXPECT_FALSE(isXM(other));
}

TEST(XMImport, SongHeader) {
  tXMFile file;
  file.name = "My Song   ";
  file.channels = 5;
  file.speed = 4;
  file.bpm = 140;
  file.orders = {0, 0, 0};
  file.restart = 2;
  auto song = import(file.bytes());
  EXPECT_EQ(song->name, "My Song");
  EXPECT_EQ(song->channelCount, 5);
  EXPECT_EQ(song->speed, 4);
  EXPECT_EQ(song->tempo, 140);
  EXPECT_EQ(song->orders, (tBytes{0, 0, 0}));
  EXPECT_EQ(song->restartPosition, 2);
  // A restart position at or past the song length restarts at the first order.
  file.restart = 3;
  EXPECT_EQ(import(file.bytes())->restartPosition, 0);
  // An order table cut to the song length, as some trackers write it.
  file.headerSize = 20 + 3;
  file.restart = 1;
  song = import(file.bytes());
  EXPECT_EQ(song->orders, (tBytes{0, 0, 0}));
  EXPECT_EQ(song->patterns.size(), 1u);
}

TEST(XMImport, PackedPatterns) {
  tXMFile file;
  file.channels = 2;
  file.patterns[0].rows = 3;
  // A first byte with bit 7 set is a mask: bits 0 to 4 say which of note, instrument, volume,
  // effect and parameter follow, and the others are zero. So 0x83 brings two bytes and 0x98 the
  // last two fields. Without bit 7 the byte is the note itself and four more always follow.
  file.patterns[0].packed = {
      0x83, 49, 2,              // row 0, channel 0: note and instrument only
      0x98, 0x0C, 0x40,         // channel 1: effect and parameter
      13, 1, 0x10, 3, 0x20,     // row 1, channel 0: an unpacked cell
      0x80,                     // channel 1: empty
      0x84, 0x55, 97, 0, 0, 0, 0  // row 2: volume only, then a key off
  };
  auto song = import(file.bytes());
  const tX96Pattern& p = *song->patterns[0];
  EXPECT_TRUE(p.cell(0, 0) == (tX96Cell{49, 2, 0, 0, 0}));
  EXPECT_TRUE(p.cell(0, 1) == (tX96Cell{0, 0, 0, 0x0C, 0x40}));
  EXPECT_TRUE(p.cell(1, 0) == (tX96Cell{13, 1, 0x10, 3, 0x20}));
  EXPECT_TRUE(p.cell(1, 1) == tX96Cell{});
  EXPECT_TRUE(p.cell(2, 0) == (tX96Cell{0, 0, 0x55, 0, 0}));
  EXPECT_TRUE(p.cell(2, 1) == (tX96Cell{97, 0, 0, 0, 0}));

  // Data that stops at a row boundary leaves the later rows empty; inside a row it is refused.
  file.patterns[0].packed = {0x83, 49, 2, 0x80};
  song = import(file.bytes());
  EXPECT_EQ(song->patterns[0]->cell(0, 0).note, 49);
  EXPECT_TRUE(song->patterns[0]->cell(2, 1) == tX96Cell{});
  // The three cuts stop between the two channels of a row, inside a masked cell, and inside an
  // unmasked cell that has 3 of its 5 bytes.
  for (const tBytes& cut : {tBytes{0x83, 49, 2}, tBytes{0x83, 49}, tBytes{0x80, 1, 2, 3}}) {
    file.patterns[0].packed = cut;
    EXPECT_EQ(importError(file.bytes()), "XM: pattern data ends inside a row");
  }
  // An empty pattern and a longer header.
  file.patterns[0] = tXMPattern{7, {}, 12};
  song = import(file.bytes());
  EXPECT_EQ(song->patterns[0]->rowCount, 7);
  EXPECT_EQ(song->patterns[0]->cells.size(), 14u);
}

TEST(XMImport, MissingPatternsAreAdded) {
  tXMFile file;
  file.patterns.resize(3);
  // Order 5 names a pattern beyond the three stored, so the list grows to six. Patterns 3 to 5 are
  // made with 64 empty rows and the song's channel count, and each order then has a pattern to
  // play.
  file.orders = {0, 5, 1};
  auto song = import(file.bytes());
  ASSERT_EQ(song->patterns.size(), 6u);
  for (size_t p = 3; p < 6; p++) {
    EXPECT_EQ(song->patterns[p]->rowCount, 64) << p;
    EXPECT_EQ(song->patterns[p]->channelCount, 2) << p;
    for (const tX96Cell& c : song->patterns[p]->cells) ASSERT_TRUE(c == tX96Cell{});
  }
}

TEST(XMImport, SampleData) {
  tXMSample wide;
  wide.type = 0x10;
  wide.length = 1000;
  // The first delta is -1 and the others 1, so sample i is i - 1 and the last one, 499, is 498. A
  // decoder that loses or repeats a delta anywhere shows up in that last value.
  for (int i = 0; i < 500; i++) put16(wide.data, i == 0 ? 0xFFFF : 1);  // -1, 0, 1, 2, ...
  tXMSample narrow;
  narrow.length = 3;
  narrow.data = {10, 246, 5};
  // Above the format's maximum of 64, to which the import caps it.
  narrow.volume = 80;
  narrow.finetune = -7;
  narrow.panning = 33;
  narrow.relativeNote = -24;
  tXMFile file = withSample(wide);
  file.instruments[0].samples.push_back(narrow);
  // Sends every note to the second sample, which the lookup at the end of the test relies on.
  file.instruments[0].noteMap.assign(96, 1);
  auto song = import(file.bytes());
  const auto& s = song->instruments[0]->samples;
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]->length, 500);  // 1000 bytes of 16-bit data
  EXPECT_EQ(s[0]->data[0], -1);
  EXPECT_EQ(s[0]->data[499], 498);
  EXPECT_EQ(s[1]->length, 3);
  EXPECT_EQ(s[1]->data[0], 2560);  // 8-bit deltas sum in 8 bits: 10, then 256 = 0
  EXPECT_EQ(s[1]->data[1], 0);
  EXPECT_EQ(s[1]->data[2], 1280);
  EXPECT_EQ(s[1]->volume, 64);
  EXPECT_EQ(s[1]->finetune, -7);
  EXPECT_EQ(s[1]->panning, 33);
  EXPECT_EQ(s[1]->relativeNote, -24);
  EXPECT_EQ(sampleForNote(*song->instruments[0], 10), s[1].get());
}

TEST(XMImport, LoopTypesAndClamping) {
  // A sample's type and loop as stored, in bytes, followed by what the import must make of them,
  // in samples. kept is the length left after cutting, and a null warning means that none may be
  // logged.
  struct tCase {
    uint8_t type;
    uint32_t length, loopStart, loopLength;
    uint8_t loopType;
    int32_t start, loopLen, kept;
    const char* warning;
  };
  // The low two bits of the type choose the loop, with 3 treated like 2, and 0x10 marks 16-bit
  // data. A loop from 90 of length 20 ends at 110 in 100 samples, so it is shortened to 10. One
  // that starts at or past the end has nothing left and is dropped. For 16-bit data the overrun is
  // reported in samples: 220 - 200 bytes is 10.
  const tCase cases[] = {
      {0, 100, 10, 20, ltNone, 0, 0, 100, nullptr},
      {1, 100, 10, 20, ltForward, 10, 20, 30, nullptr},  // cut at the loop end
      {2, 100, 10, 20, ltPingPong, 10, 20, 30, nullptr},
      {3, 100, 10, 20, ltPingPong, 10, 20, 30, nullptr},
      {1, 100, 10, 0, ltNone, 0, 0, 100, nullptr},
      {1, 100, 90, 20, ltForward, 90, 10, 100, "XM: sample \"smp\" loops 10 past its end; clamped"},
      {1, 100, 100, 5, ltNone, 0, 0, 100, "XM: sample \"smp\" loops 5 past its end; clamped"},
      {1, 100, 200, 5, ltNone, 0, 0, 100, "XM: sample \"smp\" loops 105 past its end; clamped"},
      {0x11, 200, 180, 40, ltForward, 90, 10, 100, "XM: sample \"smp\" loops 10 past its end; clamped"},
      {0x12, 200, 20, 40, ltPingPong, 10, 20, 30, nullptr},  // 16-bit: bytes halve to samples
  };
  for (const tCase& c : cases) {
    tXMSample sample;
    sample.type = c.type;
    sample.length = c.length;
    sample.loopStart = c.loopStart;
    sample.loopLength = c.loopLength;
    sample.data.assign(c.length, 1);
    std::unique_ptr<tX96Song> song;
    // The import runs inside the lambda so that its warnings can be compared as a full list; an
    // extra or repeated one fails as well.
    auto warnings = warningsOf([&] { song = import(withSample(sample).bytes()); });
    const tX96Sample& s = *song->instruments[0]->samples[0];
    SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " loop " << c.loopStart << "+" << c.loopLength);
    EXPECT_EQ(s.loopType, c.loopType);
    EXPECT_EQ(s.loopStart, c.start);
    EXPECT_EQ(s.loopLength, c.loopLen);
    EXPECT_EQ(s.length, c.kept);
    // The data holds four entries more than the length counts.
    EXPECT_EQ(s.data.size(), size_t(c.kept) + 4);
    EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
  }
}

TEST(XMImport, InstrumentAndEnvelopes) {
  tXMFile file = withSample(tXMSample{});
  // A second sample makes 1 a valid entry in the note map, while 7 still names none and falls back
  // to 0.
  file.instruments[0].samples.push_back(tXMSample{});
  tXMInstrument& in = file.instruments[0];
  in.name = "Lead   ";
  in.fadeout = 512;
  in.vibrato[0] = 1, in.vibrato[1] = 2, in.vibrato[2] = 3, in.vibrato[3] = 4;
  in.noteMap.assign(96, 1);
  in.noteMap[3] = 7;  // names no sample
  // The values after the points are count, sustain, loop start, loop end and flags. Flags 7 asks
  // for all three features: on, sustain and loop.
  in.volume = {{{0, 64}, {10, 200}, {20, 0}}, -1, 1, 0, 2, 7};
  // With two points the valid positions are 0 and 1, so sustain at 2 is dropped, and so is a loop
  // from 1 back to 0. The envelope itself stays enabled.
  in.panning = {{{0, 32}, {5, 0}}, -1, 2, 1, 0, 7};  // sustain past the points, loop backwards
  auto song = import(file.bytes());
  const tX96Instrument& i = *song->instruments[0];
  EXPECT_EQ(i.name, "Lead");
  EXPECT_EQ(i.fadeout, 512);
  EXPECT_EQ(i.vibratoType, 1);
  EXPECT_EQ(i.vibratoRate, 4);
  EXPECT_EQ(i.noteMap[3], 0);
  EXPECT_EQ(i.noteMap[4], 1);
  EXPECT_TRUE(i.volumeEnvelope.enabled && i.volumeEnvelope.sustain && i.volumeEnvelope.loop);
  EXPECT_EQ(i.volumeEnvelope.pointCount, 3);
  EXPECT_EQ(i.volumeEnvelope.points[1].tick, 10);
  EXPECT_EQ(i.volumeEnvelope.points[1].value, 64);  // capped
  EXPECT_TRUE(i.panningEnvelope.enabled);
  EXPECT_FALSE(i.panningEnvelope.sustain);
  EXPECT_FALSE(i.panningEnvelope.loop);

  // Counts above 12 are capped; an envelope without points is not enabled.
  in.volume = {{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 12}},
               20, 11, 0, 11, 7};
  in.panning = {{}, 0, 0, 0, 0, 1};
  song = import(file.bytes());
  EXPECT_EQ(song->instruments[0]->volumeEnvelope.pointCount, 12);
  EXPECT_TRUE(song->instruments[0]->volumeEnvelope.sustain);
  EXPECT_FALSE(song->instruments[0]->panningEnvelope.enabled);
}

// Frames of a song played from its start.
std::vector<tStereoFrame> play(tX96Song& song, int32_t frames) {
  tX96Player player(&song, false, 44100);
  std::vector<tStereoFrame> out(static_cast<size_t>(frames));
  player.render(out.data(), frames);
  return out;
}

// One channel, one row: note 49 of instrument 1 (a tick is 882 frames).
tXMFile oneNote(const tXMSample& sample) {
  tXMFile file = withSample(sample);
  file.channels = 1;
  file.patterns[0].rows = 1;
  // One cell fills the only row. At the default speed of 6 the row lasts 6 x 882 = 5292 frames,
  // and tests that look at a single note stay within that.
  file.patterns[0].packed = {0x83, 49, 1};
  return file;
}

// Real songs hold two points on one tick: the envelope steps there, and the note plays it.
TEST(XMImport, EnvelopePointsOnOneTickMakeAStep) {
  tXMSample sample;
  sample.length = 64;
  sample.loopLength = 64;
  sample.type = 1;
  sample.data.assign(64, 0);
  // The other deltas are zero, so the waveform is flat and any change in the output comes from the
  // volume alone.
  sample.data[0] = 100;  // a constant 100 x 256, looped
  tXMFile file = oneNote(sample);
  file.instruments[0].volume = {{{0, 64}, {3, 64}, {3, 0}, {3, 16}, {6, 16}}, -1, 0, 0, 0, 1};
  auto song = import(file.bytes());
  const tX96Envelope& e = song->instruments[0]->volumeEnvelope;
  ASSERT_TRUE(e.enabled);
  ASSERT_EQ(e.pointCount, 5);
  // Three points share tick 3, and the last of them, 16, gives the value there. Tick 2 still lies
  // between two points of 64, and tick 40, past the end, holds the final value.
  const std::pair<int32_t, int32_t> values[] = {{0, 64}, {2, 64}, {3, 16}, {4, 16}, {6, 16}, {40, 16}};
  for (auto [position, value] : values) EXPECT_EQ(x96EnvelopeValue(e, position), value) << position;
  // Ticks 0..2 at full level, tick 3 ramps down, and from tick 4 on a quarter of it.
  const std::vector<tStereoFrame> out = play(*song, 6 * 882);
  // A frame from the middle of tick 2 serves as the reference level. It must be clearly above
  // zero, or the comparisons below would also pass on silence.
  const int32_t loud = out[2 * 882 + 400].left;
  EXPECT_GT(loud, 1000);
  for (int32_t i = 0; i < 3 * 882; i++) ASSERT_EQ(out[size_t(i)].left, loud) << i;
  // 16 of 64 is a quarter of the level. The margin of 2 allows for rounding in the mixer and in
  // the division.
  for (int32_t i = 4 * 882; i < 6 * 882; i++) ASSERT_NEAR(out[size_t(i)].left, loud / 4, 2) << i;
}

// The reserved byte 0xAD of an 8-bit sample: 16 signed deltas, then one 4-bit index a sample
// (low nibble first); the sample is the running 8-bit sum of the deltas the indices name.
TEST(XMImport, FourBitPackedSamples) {
  const int8_t deltas[16] = {0, 1, -1, 2, -2, 4, -4, 8, -8, 16, -16, 32, -32, 64, -64, 127};
  const uint8_t indices[] = {0x1F, 0x23, 0xE0, 0x0D, 0x05};  // samples 15 1 | 3 2 | 0 14 | 13 0 | 5 (odd length)
  tXMSample packed;
  packed.name = "packed";
  packed.reserved = 0xAD;
  // For packed data the length counts decoded samples, not stored bytes: 9 samples need 16 + 5
  // bytes.
  packed.length = 9;
  packed.data.assign(deltas, deltas + 16);
  packed.data.insert(packed.data.end(), indices, indices + 5);
  tXMSample next;
  next.name = "after";
  next.length = 2;
  next.data = {7, 1};
  tXMFile file = withSample(packed);
  file.instruments[0].samples.push_back(next);
  auto song = import(file.bytes());
  const auto& s = song->instruments[0]->samples;
  ASSERT_EQ(s.size(), 2u);
  ASSERT_EQ(s[0]->length, 9);
  // The sums wrap in 8 bits: 127 + 1 is -128, -127 - 64 is 65.
  const int16_t want[9] = {127, -128, -126, -127, -127, 65, -127, -127, -123};
  for (int i = 0; i < 9; i++) EXPECT_EQ(s[0]->data[size_t(i)], want[i] * 256) << i;
  // The packed block is 16 + 5 bytes: the next sample's data starts right after it.
  ASSERT_EQ(s[1]->length, 2);
  EXPECT_EQ(s[1]->data[0], 7 * 256);
  EXPECT_EQ(s[1]->data[1], 8 * 256);

  // A 16-bit sample keeps its plain delta data whatever the reserved byte holds.
  tXMSample wide;
  wide.type = 0x10;
  wide.reserved = 0xAD;
  wide.length = 4;
  // Two little-endian deltas, 16 and 1, which sum to 16 and 17. Read as packed data, these 4 bytes
  // would not even fill the table of deltas.
  wide.data = {0x10, 0x00, 0x01, 0x00};
  auto plain = import(withSample(wide).bytes());
  EXPECT_EQ(plain->instruments[0]->samples[0]->length, 2);
  EXPECT_EQ(plain->instruments[0]->samples[0]->data[1], 0x11);

  // Cut inside its indices, the packed sample is refused with the bytes it needs.
  tXMSample cut = packed;
  // The table and four index bytes remain, so 8 of the 9 samples could be decoded; the whole
  // sample is refused all the same.
  cut.data.resize(20);
  EXPECT_EQ(importError(withSample(cut).bytes()), "XM: sample \"packed\" needs 21 bytes, 20 are left");
}

// A song with a packed sample plays as the same song with the sample stored plainly.
TEST(XMImport, FourBitPackedSamplesPlayLikeTheirPlainForm) {
  tXMSample packed;
  packed.reserved = 0xAD;
  packed.length = 32;
  packed.type = 1;
  packed.loopLength = 32;
  const int8_t deltas[16] = {0, 3, -3, 9, -9, 20, -20, 41, -41, 60, -60, 90, -90, 110, -110, 127};
  packed.data.assign(deltas, deltas + 16);
  // Copied before any indices are added, so both forms share length, loop and volume. Only the
  // marker byte and the stored data then differ.
  tXMSample plain = packed;
  plain.reserved = 0;
  plain.data.clear();
  for (int i = 0; i < 32; i++) {
    // Spreads the indices over the table in an uneven order. Even samples open a new byte with the
    // low nibble and odd ones fill its high nibble: indices 0 and 7 for the first two give 0x70.
    const int index = (i * 7 + i / 5) % 16;
    if (i % 2 == 0) packed.data.push_back(uint8_t(index));
    else packed.data.back() = uint8_t(packed.data.back() | index << 4);
    plain.data.push_back(uint8_t(deltas[index]));
  }
  auto a = import(oneNote(packed).bytes());
  auto b = import(oneNote(plain).bytes());
  const std::vector<tStereoFrame> outA = play(*a, 3000), outB = play(*b, 3000);
  // Two silent songs would also match frame for frame, so the peak shows that a note was really
  // heard.
  int32_t peak = 0;
  for (size_t i = 0; i < outA.size(); i++) {
    ASSERT_EQ(outA[i].left, outB[i].left) << i;
    ASSERT_EQ(outA[i].right, outB[i].right) << i;
    peak = std::max(peak, std::abs(int32_t(outA[i].left)));
  }
  EXPECT_GT(peak, 1000) << "the note sounds";
}

TEST(XMImport, AmigaPeriodsAreWarnedAbout) {
  tXMFile file;
  file.name = "Old";
  // A clear bit 0 asks for Amiga periods; the builder's default of 1 asks for linear ones. The
  // song still loads and only a warning tells of the difference.
  file.flags = 0;
  std::unique_ptr<tX96Song> song;
  auto warnings = warningsOf([&] { song = import(file.bytes()); });
  EXPECT_EQ(warnings, std::vector<std::string>{"XM: \"Old\" asks for Amiga periods; playing it with linear ones"});
  EXPECT_EQ(song->patterns.size(), 1u);
}

TEST(XMImport, FileEndingInsideTrailingEmptyInstruments) {
  tXMFile file = withSample(tXMSample{"s", 2, 0, 0, 64, 0, 128, 0, 0, {5, 5}});
  tXMInstrument empty;
  empty.name = "credits";
  // Just enough for the 29 bytes of an instrument without samples and 4 bytes of padding. A header
  // this small cannot describe samples, which is why a cut inside it can be accepted.
  empty.headerSize = 33;
  file.instruments.push_back(empty);
  file.instruments.push_back(empty);
  file.instruments.push_back(empty);
  tBytes bytes = file.bytes();
  // Removes the last instrument and all but 8 bytes of the one before it. Those 8 are the size
  // field and four letters of the name, so it loads as "cred", and the fourth instrument exists
  // with no name.
  bytes.erase(bytes.end() - (33 + 33 - 8), bytes.end());  // the second empty one stops inside its name
  std::unique_ptr<tX96Song> song;
  auto warnings = warningsOf([&] { song = import(bytes); });
  EXPECT_EQ(warnings, std::vector<std::string>{"XM: the file ends at instrument 3 of 4; the rest are empty"});
  ASSERT_EQ(song->instruments.size(), 4u);
  EXPECT_EQ(song->instruments[0]->samples.size(), 1u);
  EXPECT_EQ(song->instruments[1]->name, "credits");
  EXPECT_EQ(song->instruments[2]->name, "cred");
  EXPECT_EQ(song->instruments[3]->name, "");
}

TEST(XMImport, Refusals) {
  // One change to a valid file and the exact message it must cause; what names the case when it
  // fails.
  struct tCase {
    const char* what;
    std::function<void(tXMFile&)> edit;
    std::string message;
  };
  const std::vector<tCase> cases = {
      {"id", [](tXMFile& f) { f.id = "Extended Modul_: "; }, "XM: not an XM file"},
      {"marker", [](tXMFile& f) { f.marker = 0x1B; }, "XM: bad header"},
      {"version", [](tXMFile& f) { f.version = 0x0103; }, "XM: version 1.3 is older than 1.04"},
      {"no channels", [](tXMFile& f) { f.channels = 0; }, "XM: 0 channels"},
      {"33 channels", [](tXMFile& f) { f.channels = 33; }, "XM: 33 channels"},
      {"song length", [](tXMFile& f) { f.songLengthOverride = 257; }, "XM: song length 257"},
      {"header too small for the orders", [](tXMFile& f) { f.orders.assign(5, 0), f.headerSize = 24; },
       "XM: a song header of 24 bytes cannot hold 5 orders"},
      {"header past the end", [](tXMFile& f) { f.declaredHeaderSize = 100000; },
       "XM: the song header runs past the end of the file"},
      {"257 patterns", [](tXMFile& f) { f.patterns.resize(257, tXMPattern{1, {}, 9}); }, "XM: 257 patterns"},
      {"pattern header", [](tXMFile& f) { f.patterns[0].declaredSize = 8; }, "XM: pattern 0 has a header of 8 bytes"},
      {"0 rows", [](tXMFile& f) { f.patterns[0].rows = 0; }, "XM: pattern with 0 rows"},
      {"257 rows", [](tXMFile& f) { f.patterns[0].rows = 257; }, "XM: pattern with 257 rows"},
      {"instrument header", [](tXMFile& f) { f.instruments[0].headerSize = 240; },
       "XM: instrument 1 has a header of 240 bytes"},
      {"instrument past the end", [](tXMFile& f) { f.instruments[0].declaredSize = 100000; },
       "XM: instrument 1 runs past the end of the file"},
      {"sample data past the end", [](tXMFile& f) { f.instruments[0].samples[0].length = 11; },
       "XM: sample \"smp\" needs 11 bytes, 10 are left"},
  };
  // Each case starts from a newly built file with one sample of 10 bytes, so an edit cannot carry
  // over into the next case.
  for (const tCase& c : cases) {
    tXMSample sample;
    sample.length = 10;
    sample.data.assign(10, 3);
    tXMFile file = withSample(sample);
    c.edit(file);
    EXPECT_EQ(importError(file.bytes()), c.message) << c.what;
  }
  // Every cut of a file is refused in the format's words, inside the instrument header before its sample count
  // too: its size says it has samples.
  tXMSample sample;
  sample.length = 10;
  sample.data.assign(10, 3);
  tXMFile file = withSample(sample);
  file.patterns[0].packed = {0x83, 49, 1};
  file.patterns[0].rows = 1;
  file.channels = 1;
  const tBytes bytes = file.bytes();
  for (size_t cut = 0; cut + 1 < bytes.size(); cut++) {
    const std::string message = importError(tBytes(bytes.begin(), bytes.begin() + long(cut)));
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // prefix. "imported" does not have it, so a cut that loads fails here too.
    EXPECT_EQ(message.rfind("XM: ", 0), 0u) << cut << ": " << message;
  }
}

// Looks only at the folder itself, not below it. The iterator throws if the folder does not exist,
// so callers first check that the test data is there.
std::vector<std::filesystem::path> filesIn(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(testDataDir() / folder)) {
    if (e.path().extension() == ".xm") files.push_back(e.path());
  }
  // Directory order is unspecified; sorting makes runs and failure reports comparable between
  // machines.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(XMRealFiles, EveryModuleImportsAndStoresAsX96Exactly) {
  DUSTUP_NEEDS_TESTDATA("xm");
  const auto files = filesIn("xm");
  // Keeps an empty or wrong folder from passing, since the loop below would then check nothing.
  ASSERT_GE(files.size(), 12u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    auto input = tMemoryStream::fromFile(path.string());
    ASSERT_TRUE(isXM(*input));
    std::unique_ptr<tX96Song> song = importXM(*input);
    EXPECT_GE(song->orders.size(), 1u);
    // The player uses orders as indices into the patterns, so the import must leave none pointing
    // past the list, even where a module names patterns it does not store.
    for (uint8_t order : song->orders) ASSERT_LT(order, song->patterns.size());
    // Both codings must give back the same song, so neither the conversion nor the packing of
    // samples may lose anything.
    for (tX96SampleCoding coding : {scRaw, scLz4Delta}) {
      tMemoryStream stored;
      saveX96(*song, stored, {coding, 2});
      // Saving leaves the position behind the written data, and loading has to start at the first
      // byte.
      stored.seek(0);
      std::unique_ptr<tX96Song> back = loadX96(stored);
      expectSameSong(*song, *back);
    }
  }
}

// A file cut before an instrument says it has no samples is cut short, not a file of trailing
// empty instruments: here the second instrument had a sample.
TEST(XMImport, FileCutBeforeAnInstrumentSaysItHasNoSamplesIsRefused) {
  tXMFile file = withSample(tXMSample{"s", 2, 0, 0, 64, 0, 128, 0, 0, {5, 5}});
  file.instruments.push_back(file.instruments[0]);
  const tBytes whole = file.bytes();
  // Where the second instrument begins: the file ends with its 263 header bytes, one 40-byte
  // sample head and 2 bytes of data.
  const size_t second = whole.size() - (263 + 40 + 2);
  // The uncut file has to load, so that the refusals below can come only from the cut.
  ASSERT_EQ(importError(whole), "imported");
  // These stop before the size field, inside it, right after it, inside the name and between the
  // two bytes of the sample count at offsets 27 and 28. In none of them has the count been read in
  // full.
  for (const size_t keep : {size_t(0), size_t(3), size_t(4), size_t(20), size_t(28)}) {
    const tBytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(second + keep));
    EXPECT_EQ(importError(cut), "XM: instrument 2 runs past the end of the file") << keep << " bytes of its header";
  }
  // Its count read, and no samples: the trailing instrument that real files end inside.
  tBytes counted(whole.begin(), whole.begin() + std::ptrdiff_t(second + 29));
  // Clears the low byte of the count; the high byte is already 0. The header still claims 263
  // bytes and only 29 are there, yet with no samples nothing is lost and the file loads.
  counted[second + 27] = 0;
  EXPECT_EQ(importError(counted), "imported");
}

TEST(XMRealFiles, DamagedModulesAreRefusedOrLoadSafely) {
  DUSTUP_NEEDS_TESTDATA("xm-bad");
  // The exact outcome for each damaged file. In the orders mismatch, 22 - 20 leaves room for 2
  // orders where 210 are claimed.
  const std::map<std::string, std::string> expected = {
      {"format_xm_pattrunc.xm", "imported"},  // pattern data stops at a row boundary
      {"load_xm_invalid_instsize.xm", "XM: instrument 1 runs past the end of the file"},
      {"load_xm_invalid_pattern_length.xm", "XM: pattern 0 runs past the end of the file"},
      {"load_xm_orders_mismatch.xm", "XM: a song header of 22 bytes cannot hold 210 orders"},
  };
  for (const auto& path : filesIn("xm-bad")) {
    auto input = tMemoryStream::fromFile(path.string());
    const auto it = expected.find(path.filename().string());
    // A file without an entry fails the test, so adding one to the folder means deciding here what
    // its outcome must be.
    ASSERT_NE(it, expected.end()) << path;
    EXPECT_EQ(importError(input->bytes()), it->second) << path;
  }
}

}  // namespace
}  // namespace dustup
