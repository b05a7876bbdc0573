/*
 * Builds song files in memory from plain structs whose defaults describe a small song with one
 * order, one single-row pattern and no instruments. A test changes the fields it cares about and
 * calls bytes() on the outermost struct, which writes the header and pattern block and then has
 * each instrument append itself, its envelopes and its samples to the same buffer. Counts and
 * sizes follow the contents unless an override replaces them, so a file can contradict itself on
 * purpose. The comparison at the end checks two loaded songs against each other.
 */
#pragma once
// Hand-built X96 files, byte by byte, so that the loader is held to the format rather than to
// our writer, and a deep comparison of two songs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/x96.h"
#include "foundation/types.h"

namespace dustup::x96test {

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12. Bits above the low 16
// are dropped.
inline void put16(tBytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void put32(tBytes& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Always appends exactly size bytes: longer text is cut, shorter text is padded with zeros. Text
// that fills the field has no terminating zero.
inline void putField(tBytes& out, const std::string& text, size_t size) {
  for (size_t i = 0; i < size; i++) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

// An envelope record: flags, count, sustain, loop start, loop end, then (tick, value) points.
struct tEnvelopeBytes {
  uint8_t flags = 0;
  uint8_t sustain = 0, loopStart = 0, loopEnd = 0;
  std::vector<std::pair<uint16_t, uint8_t>> points;
  // Negative means no override, so 0 can be forced too. Only the count byte changes; the points
  // written stay the same.
  int countOverride = -1;  // a point count other than the points given
  void write(tBytes& out) const {
    out.push_back(flags);
    out.push_back(uint8_t(countOverride >= 0 ? countOverride : int(points.size())));
    out.push_back(sustain);
    out.push_back(loopStart);
    out.push_back(loopEnd);
    for (auto [tick, value] : points) {
      put16(out, tick);
      out.push_back(value);
    }
  }
};

struct tSampleBytes {
  std::string name = "smp";
  uint32_t length = 0, loopStart = 0, loopLength = 0;
  uint8_t loopType = 0, volume = 64, panning = 128, coding = 0;
  int8_t finetune = 0, relativeNote = 0;
  tBytes data;                   // the stored bytes
  // 64 bits wide so that -1 can mean unset while every 32-bit size remains possible.
  int64_t storedOverride = -1;  // a stored size other than data's
  void write(tBytes& out) const {
    putField(out, name, 22);
    // The length is written as set and never derived from data, so a test that fills data must set
    // it as well.
    put32(out, length);
    put32(out, loopStart);
    put32(out, loopLength);
    out.push_back(loopType);
    out.push_back(volume);
    // The cast keeps the two's complement byte: -1 is written as 0xFF.
    out.push_back(uint8_t(finetune));
    out.push_back(panning);
    out.push_back(uint8_t(relativeNote));
    out.push_back(coding);
    put32(out, storedOverride >= 0 ? uint32_t(storedOverride) : uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  }
};

// Raw 16-bit data of the values.
inline tBytes rawSamples(const std::vector<int16_t>& values) {
  tBytes out;
  // Negative values keep their bit pattern: -2 becomes FE FF.
  for (int16_t v : values) put16(out, uint16_t(v));
  return out;
}

struct tInstrumentBytes {
  std::string name = "ins";
  uint16_t fadeout = 0;
  uint8_t vibrato[4] = {0, 0, 0, 0};
  tEnvelopeBytes volume, panning;
  tBytes noteMap;  // written when there is more than one sample
  std::vector<tSampleBytes> samples;
  void write(tBytes& out) const {
    putField(out, name, 22);
    out.push_back(uint8_t(samples.size()));
    put16(out, fadeout);
    out.insert(out.end(), vibrato, vibrato + 4);
    volume.write(out);
    panning.write(out);
    if (samples.size() > 1) {
      // Resizes a copy to the fixed map size, so a short or empty noteMap is filled up with zeros
      // and a longer one is cut. With zero or one sample no map bytes are written at all.
      tBytes map = noteMap;
      map.resize(kX96NoteCount);
      out.insert(out.end(), map.begin(), map.end());
    }
    for (const auto& s : samples) s.write(out);
  }
};

struct tX96Bytes {
  // The fifth char holds the literal's terminator; bytes() writes only the first four.
  char tag[5] = "LX96";
  uint16_t version = 1;
  uint8_t channels = 1, speed = 6;
  uint16_t tempo = 125, restart = 0;
  std::string name = "song";
  tBytes orders = {0};
  std::vector<uint16_t> rows = {1};
  uint8_t patternCoding = 0;
  tBytes cells;                   // the stored block; zeros of the right size when empty
  int64_t unpackedOverride = -1;  // sizes other than the block's
  int64_t storedOverride = -1;
  std::vector<tInstrumentBytes> instruments;
  int orderCountOverride = -1;

  tBytes bytes() const {
    tBytes out;
    out.insert(out.end(), tag, tag + 4);
    put16(out, version);
    put16(out, 0);
    out.push_back(channels);
    out.push_back(speed);
    put16(out, tempo);
    put16(out, restart);
    put16(out, orderCountOverride >= 0 ? uint32_t(orderCountOverride) : uint32_t(orders.size()));
    put16(out, uint32_t(rows.size()));
    put16(out, uint32_t(instruments.size()));
    // The fields so far take 20 bytes, so this adds 24 zeros. The name then fills bytes 44 to 63
    // and the orders start at byte 64.
    out.resize(44, 0);
    putField(out, name, 20);
    out.insert(out.end(), orders.begin(), orders.end());
    uint32_t total = 0;
    for (uint16_t r : rows) {
      put16(out, r);
      total += r;
    }
    tBytes block = cells;
    // Five bytes per cell: the default single row with one channel gives 1 * 1 * 5 = 5 zeros.
    // Empty cells therefore mean a blank block of matching size, not a missing one.
    if (block.empty()) block.assign(size_t(total) * channels * 5, 0);
    out.push_back(patternCoding);
    // Both sizes default to the length of the block as stored. A block that unpacks to another
    // size needs unpackedOverride.
    put32(out, unpackedOverride >= 0 ? uint32_t(unpackedOverride) : uint32_t(block.size()));
    put32(out, storedOverride >= 0 ? uint32_t(storedOverride) : uint32_t(block.size()));
    out.insert(out.end(), block.begin(), block.end());
    for (const auto& i : instruments) i.write(out);
    return out;
  }
};

// Every field of the two songs, samples' data included.
inline void expectSameSong(const tX96Song& a, const tX96Song& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.channelCount, b.channelCount);
  EXPECT_EQ(a.speed, b.speed);
  EXPECT_EQ(a.tempo, b.tempo);
  EXPECT_EQ(a.restartPosition, b.restartPosition);
  EXPECT_EQ(a.orders, b.orders);
  // Must be an ASSERT, since the loop indexes both lists by a's size. A mismatch returns from this
  // function only; the calling test goes on.
  ASSERT_EQ(a.patterns.size(), b.patterns.size());
  for (size_t p = 0; p < a.patterns.size(); p++) {
    EXPECT_EQ(a.patterns[p]->rowCount, b.patterns[p]->rowCount) << "pattern " << p;
    EXPECT_EQ(a.patterns[p]->channelCount, b.patterns[p]->channelCount) << "pattern " << p;
    // Compared with == inside EXPECT_TRUE, so a failure names the pattern without printing the
    // cells.
    EXPECT_TRUE(a.patterns[p]->cells == b.patterns[p]->cells) << "pattern " << p;
  }
  ASSERT_EQ(a.instruments.size(), b.instruments.size());
  for (size_t i = 0; i < a.instruments.size(); i++) {
    const tX96Instrument &x = *a.instruments[i], &y = *b.instruments[i];
    // Adds the instrument number to each failure message until the end of this loop pass; the
    // sample trace below nests inside it.
    SCOPED_TRACE("instrument " + std::to_string(i));
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.noteMap, y.noteMap);
    EXPECT_TRUE(x.volumeEnvelope == y.volumeEnvelope);
    EXPECT_TRUE(x.panningEnvelope == y.panningEnvelope);
    EXPECT_EQ(x.fadeout, y.fadeout);
    EXPECT_EQ(x.vibratoType, y.vibratoType);
    EXPECT_EQ(x.vibratoSweep, y.vibratoSweep);
    EXPECT_EQ(x.vibratoDepth, y.vibratoDepth);
    EXPECT_EQ(x.vibratoRate, y.vibratoRate);
    ASSERT_EQ(x.samples.size(), y.samples.size());
    for (size_t s = 0; s < x.samples.size(); s++) {
      const tX96Sample &m = *x.samples[s], &n = *y.samples[s];
      SCOPED_TRACE("sample " + std::to_string(s));
      EXPECT_EQ(m.name, n.name);
      EXPECT_EQ(m.length, n.length);
      EXPECT_EQ(m.loopStart, n.loopStart);
      EXPECT_EQ(m.loopLength, n.loopLength);
      EXPECT_EQ(m.loopType, n.loopType);
      EXPECT_EQ(m.volume, n.volume);
      EXPECT_EQ(m.finetune, n.finetune);
      EXPECT_EQ(m.panning, n.panning);
      EXPECT_EQ(m.relativeNote, n.relativeNote);
      EXPECT_TRUE(m.data == n.data);
    }
  }
}

}  // namespace dustup::x96test
