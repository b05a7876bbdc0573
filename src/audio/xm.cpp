/*
 * Turns an XM stream into a tX96Song, reading front to back: fixed header, song header with its
 * order table, patterns, then instruments with their samples. Header sizes come from the file, and
 * skipTo moves past each of those headers by its stated size, so a reader must start exactly where
 * the one before it stopped. Sizes are checked against the remaining bytes before data is read,
 * and a fault raises tValueError. Some faults are repaired instead: overlong loops are clamped,
 * orders without a pattern get empty ones, and a file that ends in a trailing instrument header
 * still loads.
 */
#include "audio/xm.h"

#include <algorithm>
#include <cstring>

#include "foundation/debug.h"

namespace dustup {

namespace {

constexpr char kXMId[] = "Extended Module: ";
constexpr uint32_t kXMIdLength = 17;
// The fixed header: id at 0, song name at 17, the 0x1A byte at 37 and the version word at 58,
// which ends at 60.
constexpr uint32_t kXMHeadBytes = 60;
// Song header: its size field and the 8 words after it, then the order table.
constexpr uint32_t kSongFieldBytes = 20;
// Size field at 0, row count at 5 and packed size at 7; the byte at 4 is not used.
constexpr uint32_t kPatternFieldBytes = 9;
// Instrument header up to the sample count; with samples, up to the fadeout.
constexpr uint32_t kInstrumentFieldBytes = 29;
// Note map at 33, the two envelopes' points at 129 and 177, their settings from 225, auto-vibrato
// from 235 and the fadeout word at 239.
constexpr uint32_t kInstrumentSampleFieldBytes = 241;
constexpr uint32_t kSampleHeadBytes = 40;
// Orders are single bytes, so no order could name a pattern past 255.
constexpr int kMaxPatterns = 256;
constexpr int kEmptyPatternRows = 64;
// Longest sample in samples, as for X96 files.
constexpr uint32_t kMaxSampleLength = 0x3FFFFFFF;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened before its shift: as an int, a byte of 0x80 or more shifted by 24 would
// not fit.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

// Names stop at the first zero byte and lose trailing spaces.
std::string xmName(const uint8_t* field, size_t size) {
  // A field may be filled to its last byte without a zero, so size bounds the scan. A field of
  // spaces gives an empty name.
  size_t n = 0;
  while (n < size && field[n] != 0) n++;
  while (n > 0 && field[n - 1] == ' ') n--;
  return std::string(reinterpret_cast<const char*>(field), n);
}

// The stream positioned at start + size; what names the part that would run past the end.
void skipTo(tStream& input, uint32_t start, uint32_t size, const std::string& what) {
  // The sum is taken in 64 bits because size comes from the file: 100 + 0xFFFFFFFF would wrap to
  // 99 in 32 bits and pass the test.
  if (uint64_t(start) + size > input.size) throw tValueError::createFmt("XM: %s runs past the end of the file", {what});
  input.seek(start + size);
}

// Fills the pattern row by row, channel by channel within a row. Bytes left over after the last
// row are ignored.
void unpackPattern(const uint8_t* data, uint32_t size, tX96Pattern& pattern) {
  uint32_t at = 0;
  for (int32_t row = 0; row < pattern.rowCount; row++) {
    // Packed data may stop at a row boundary; the rows after it stay empty.
    if (at == size) return;
    for (int32_t channel = 0; channel < pattern.channelCount; channel++) {
      auto next = [&]() -> uint8_t {
        // Each packed byte is fetched through this check, so a row that has begun must be
        // complete; only the test at the row start accepts an early end.
        if (at >= size) throw tValueError("XM: pattern data ends inside a row");
        return data[at++];
      };
      tX96Cell& cell = pattern.cell(row, channel);
      const uint8_t first = next();
      uint8_t fields[5];
      // With the top bit set, the low five bits tell which fields follow and the others are zero:
      // 0x83, 49, 1 sets fields 0 and 1 to 49 and 1, and a lone 0x80 is an empty cell. Without it,
      // the byte is field 0 itself and four more follow.
      if (first & 0x80) {
        for (int f = 0; f < 5; f++) fields[f] = (first >> f & 1) ? next() : 0;
      } else {
        fields[0] = first;
        for (int f = 1; f < 5; f++) fields[f] = next();
      }
      cell = tX96Cell{fields[0], fields[1], fields[2], fields[3], fields[4]};
    }
  }
}

// Expects the stream at the first pattern header and leaves it after the last pattern's data,
// where the instruments begin.
void readPatterns(tStream& input, tX96Song& song, int count) {
  for (int i = 0; i < count; i++) {
    const uint32_t start = input.position;
    uint8_t head[kPatternFieldBytes];
    if (input.remaining() < kPatternFieldBytes) throw tValueError::createFmt("XM: pattern %d runs past the end of the file", {i});
    input.readBlock(head, kPatternFieldBytes);
    const uint32_t headerSize = le32(head);
    const int rows = le16(head + 5);
    const uint32_t packedSize = le16(head + 7);
    if (headerSize < kPatternFieldBytes) {
      throw tValueError::createFmt("XM: pattern %d has a header of %d bytes", {i, int64_t(headerSize)});
    }
    // The header may be longer than the nine bytes read, so the packed data is found from its
    // stated size, counted from the header's start.
    skipTo(input, start, headerSize, format("pattern %d", {i}));
    // Checked before the pattern is allocated, since the row count sets its size.
    if (rows < 1 || rows > kX96MaxRows) throw tValueError::createFmt("XM: pattern with %d rows", {rows});
    auto pattern = std::make_unique<tX96Pattern>(song.channelCount, rows);
    if (packedSize > input.remaining()) throw tValueError::createFmt("XM: pattern %d runs past the end of the file", {i});
    // A packed size of 0 is valid and leaves the pattern as constructed.
    if (packedSize > 0) {
      tBytes packed;
      input.readBytes(packedSize, packed);
      unpackPattern(packed.data(), packedSize, *pattern);
    }
    song.patterns.push_back(std::move(pattern));
  }
}

// points: 12 (x, y) word pairs; the rest are the count, sustain, loop start, loop end, flags.
tX96Envelope readEnvelope(const uint8_t* points, int count, int sustain, int loopStart, int loopEnd, int flags) {
  tX96Envelope envelope;
  // Limited before narrowing: a count of 256 or more would otherwise wrap to a small one.
  envelope.pointCount = uint8_t(std::min(count, kX96MaxEnvelopePoints));
  envelope.sustainPoint = uint8_t(sustain);
  envelope.loopStart = uint8_t(loopStart);
  envelope.loopEnd = uint8_t(loopEnd);
  envelope.enabled = (flags & 1) != 0 && envelope.pointCount >= 1;
  // Sustain and loop stay on only when their points exist, so a set flag implies valid indices:
  // with 3 points, a sustain index of 3 is dropped.
  envelope.sustain = (flags & 2) != 0 && sustain < envelope.pointCount;
  envelope.loop = (flags & 4) != 0 && loopStart < envelope.pointCount && loopEnd < envelope.pointCount &&
                  loopStart <= loopEnd;
  // Ticks are taken as they are: two points on one tick make a step in the value.
  for (int i = 0; i < envelope.pointCount; i++) {
    // Each point takes four bytes, the tick word and then the value word; values above 64 are cut
    // to 64.
    envelope.points[size_t(i)].tick = le16(points + 4 * i);
    envelope.points[size_t(i)].value = uint8_t(std::min<int>(le16(points + 4 * i + 2), 64));
  }
  return envelope;
}

// A sample header as stored. Length and loop fields count bytes, not samples, so readSample halves
// them for 16-bit data.
struct tXMSampleHead {
  uint32_t length;
  uint32_t loopStart;
  uint32_t loopLength;
  uint8_t volume;
  int8_t finetune;
  uint8_t type;
  uint8_t panning;
  int8_t relativeNote;
  uint8_t reserved;
  std::string name;
};

// The reserved byte of an 8-bit sample that holds 4-bit packed data.
constexpr uint8_t kPacked4Bit = 0xAD;
constexpr uint32_t kPackedDeltaBytes = 16;

tXMSampleHead decodeSampleHead(const uint8_t* p) {
  return tXMSampleHead{le32(p), le32(p + 4), le32(p + 8), p[12], int8_t(p[13]), p[14], p[15], int8_t(p[16]), p[17],
                       xmName(p + 18, 22)};
}

// Reads one sample's data from the stream position and decodes it to 16 bits. Samples lie back to
// back, so it must consume exactly the stored byte count.
std::unique_ptr<tX96Sample> readSample(tStream& input, const tXMSampleHead& head) {
  auto sample = std::make_unique<tX96Sample>();
  sample->name = head.name;
  sample->volume = std::min<uint8_t>(head.volume, 64);
  sample->finetune = head.finetune;
  sample->panning = head.panning;
  sample->relativeNote = head.relativeNote;
  const bool wide = (head.type & 0x10) != 0;
  const bool packed = !wide && head.reserved == kPacked4Bit;
  // An odd byte length rounds down: 7 bytes of 16-bit data give 3 samples, yet all 7 are consumed.
  // Packed data with a length of 101 takes 16 + 51 = 67 bytes.
  const uint32_t length = wide ? head.length / 2 : head.length;
  // 4-bit packed: 16 signed deltas, then one 4-bit index into them per sample, low nibble first.
  const uint64_t stored = packed ? kPackedDeltaBytes + (uint64_t(length) + 1) / 2 : head.length;
  // Tested before anything is allocated, so a false length in the header cannot ask for more
  // memory than the file could fill.
  if (stored > input.remaining()) {
    throw tValueError::createFmt("XM: sample \"%s\" needs %d bytes, %d are left",
                                 {head.name, int64_t(stored), int64_t(input.remaining())});
  }
  if (length > kMaxSampleLength) {
    throw tValueError::createFmt("XM: sample \"%s\" of %d samples is too long", {head.name, int64_t(length)});
  }
  uint32_t loopStart = wide ? head.loopStart / 2 : head.loopStart;
  uint32_t loopLength = wide ? head.loopLength / 2 : head.loopLength;
  uint8_t loopType = ltNone;
  // Types 2 and 3 both become ping-pong. A loop of length 0 counts as no loop whatever the type
  // bits say.
  if (loopLength > 0) loopType = (head.type & 3) == 1 ? ltForward : (head.type & 3) >= 2 ? ltPingPong : ltNone;
  if (loopType != ltNone && uint64_t(loopStart) + loopLength > length) {
    logWarning(format("XM: sample \"%s\" loops %d past its end; clamped",
                      {head.name, int64_t(uint64_t(loopStart) + loopLength - length)}));
    // With 100 samples, a loop of 20 from 90 is cut to 10; one that starts at 100 or later has
    // nothing left and is turned off.
    loopLength = loopStart < length ? length - loopStart : 0;
    if (loopLength == 0) loopType = ltNone;
  }
  if (loopType == ltNone) loopStart = loopLength = 0;

  tBytes bytes;
  input.readBytes(uint32_t(stored), bytes);
  sample->allocate(int32_t(length));
  // Valid only until the resize below, which may move the data.
  int16_t* out = sample->data.data();
  if (packed) {
    const uint8_t* deltas = bytes.data();
    const uint8_t* indices = bytes.data() + kPackedDeltaBytes;
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; i++) {
      // Sample 0 uses the low half of the first index byte, sample 1 its high half.
      const uint8_t index = (i & 1) ? indices[i / 2] >> 4 : indices[i / 2] & 15;
      sum = uint8_t(sum + deltas[index]);
      // The running sum wraps at 8 bits by design, then is read as signed and scaled to 16 bits:
      // 0x80 becomes -128 * 256 = -32768.
      out[i] = int16_t(int8_t(sum) * 256);
    }
  } else if (wide) {
    uint16_t sum = 0;
    for (uint32_t i = 0; i < length; i++) {
      sum = uint16_t(sum + le16(&bytes[2 * size_t(i)]));
      out[i] = int16_t(sum);
    }
  } else {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; i++) {
      sum = uint8_t(sum + bytes[i]);
      out[i] = int16_t(int8_t(sum) * 256);
    }
  }
  sample->loopType = loopType;
  sample->loopStart = int32_t(loopStart);
  sample->loopLength = int32_t(loopLength);
  if (loopType != ltNone) {
    // Samples after the loop end are dropped: 1000 samples with a loop of 300 from 200 become 500.
    // The guard samples are then cleared, as they may still hold the data that followed.
    sample->length = int32_t(loopStart + loopLength);
    sample->data.resize(size_t(sample->length) + kX96GuardSamples);
    std::fill(sample->data.begin() + sample->length, sample->data.end(), int16_t(0));
  }
  return sample;
}

// Reads instrument `index` (1-based, for messages). Some writers end the file inside the
// header of a trailing instrument without samples: then truncated is set, the missing bytes of
// the header read as zeros, and the instruments after it are left empty. Such a header says it
// has no samples, by its count or by a size too small for them; a file that ends before it says
// so is cut short.
std::unique_ptr<tX96Instrument> readInstrument(tStream& input, int index, bool& truncated) {
  auto instrument = std::make_unique<tX96Instrument>();
  const uint32_t start = input.position;
  const uint32_t left = input.remaining();
  uint8_t head[kInstrumentSampleFieldBytes] = {};
  // This may read past a short header into the next instrument; skipTo later sets the position
  // from start, so the excess does no harm.
  input.readBlock(head, std::min<uint32_t>(left, kInstrumentSampleFieldBytes));
  const uint32_t headerSize = le32(head);
  const int sampleCount = le16(head + 27);
  // An exhausted file needs its own test, because its size field reads as 0 and 0 > 0 is false.
  if (left == 0 || headerSize > left) {
    // With 20 bytes left and a stated size of 33, the count is missing, but 33 is below 241, so
    // there can be no samples and the instrument is accepted as truncated.
    const bool saysNoSamples = left >= kInstrumentFieldBytes ? sampleCount == 0
                                                              : left >= 4 && headerSize < kInstrumentSampleFieldBytes;
    if (!saysNoSamples) throw tValueError::createFmt("XM: instrument %d runs past the end of the file", {index});
    truncated = true;
    instrument->name = xmName(head + 4, 22);
    input.seek(input.size);
    return instrument;
  }
  if (headerSize < kInstrumentFieldBytes || (sampleCount > 0 && headerSize < kInstrumentSampleFieldBytes)) {
    throw tValueError::createFmt("XM: instrument %d has a header of %d bytes", {index, int64_t(headerSize)});
  }
  instrument->name = xmName(head + 4, 22);
  skipTo(input, start, headerSize, format("instrument %d", {index}));
  if (sampleCount == 0) return instrument;

  std::memcpy(instrument->noteMap.data(), head + 33, kX96NoteCount);
  // The settings interleave: both point counts at 225 and 226, then sustain, loop start and loop
  // end for volume and again for panning, and the two flag bytes at 233 and 234.
  instrument->volumeEnvelope = readEnvelope(head + 129, head[225], head[227], head[228], head[229], head[233]);
  instrument->panningEnvelope = readEnvelope(head + 177, head[226], head[230], head[231], head[232], head[234]);
  instrument->vibratoType = head[235];
  instrument->vibratoSweep = head[236];
  instrument->vibratoDepth = head[237];
  instrument->vibratoRate = head[238];
  instrument->fadeout = le16(head + 239);

  if (input.remaining() < uint64_t(sampleCount) * kSampleHeadBytes) {
    throw tValueError::createFmt("XM: the sample headers of instrument %d run past the end of the file", {index});
  }
  std::vector<tXMSampleHead> heads;
  for (int i = 0; i < sampleCount; i++) {
    uint8_t bytes[kSampleHeadBytes];
    input.readBlock(bytes, kSampleHeadBytes);
    heads.push_back(decodeSampleHead(bytes));
  }
  // All sample headers come before the first sample's data, so they are collected first and the
  // data is read in the same order.
  for (const tXMSampleHead& sampleHead : heads) instrument->samples.push_back(readSample(input, sampleHead));
  for (uint8_t& entry : instrument->noteMap) {
    // Notes mapped to a sample that does not exist fall back to sample 0, which is present because
    // an instrument without samples has already returned.
    if (entry >= instrument->samples.size()) entry = 0;
  }
  return instrument;
}

}  // namespace

bool isXM(tStream& input) {
  // Tests only length and id, so importXM can still refuse the file for its version or contents.
  if (input.remaining() < kXMHeadBytes) return false;
  const uint32_t start = input.position;
  char id[kXMIdLength];
  input.readBlock(id, kXMIdLength);
  input.seek(start);
  return std::memcmp(id, kXMId, kXMIdLength) == 0;
}

std::unique_ptr<tX96Song> importXM(tStream& input) {
  uint8_t head[kXMHeadBytes];
  if (input.remaining() < kXMHeadBytes) throw tValueError("XM: not an XM file");
  input.readBlock(head, kXMHeadBytes);
  if (std::memcmp(head, kXMId, kXMIdLength) != 0) throw tValueError("XM: not an XM file");
  if (head[37] != 0x1A) throw tValueError("XM: bad header");
  const int version = le16(head + 58);
  if (version < 0x0104) {
    throw tValueError::createFmt("XM: version %d.%d is older than 1.04", {version >> 8, version & 0xFF});
  }

  auto song = std::make_unique<tX96Song>();
  song->name = xmName(head + 17, 20);
  // The song header's size counts from its own size field, so this position is the base for
  // finding both the order table and the first pattern.
  const uint32_t headerStart = input.position;
  uint8_t fields[kSongFieldBytes];
  if (input.remaining() < kSongFieldBytes) throw tValueError("XM: song header runs past the end of the file");
  input.readBlock(fields, kSongFieldBytes);
  const uint32_t headerSize = le32(fields);
  const int songLength = le16(fields + 4);
  song->restartPosition = le16(fields + 6);
  song->channelCount = le16(fields + 8);
  const int patternCount = le16(fields + 10);
  const int instrumentCount = le16(fields + 12);
  const int flags = le16(fields + 14);
  song->speed = le16(fields + 16);
  song->tempo = le16(fields + 18);

  // Checked before the patterns are read, because each is allocated with this channel count.
  if (song->channelCount < 1 || song->channelCount > kX96MaxChannels) {
    throw tValueError::createFmt("XM: %d channels", {song->channelCount});
  }
  if (songLength > kX96MaxOrders) throw tValueError::createFmt("XM: song length %d", {songLength});
  // The order table may be cut to the song length, but it must hold that many orders.
  if (headerSize < kSongFieldBytes + uint32_t(songLength)) {
    throw tValueError::createFmt("XM: a song header of %d bytes cannot hold %d orders", {int64_t(headerSize), songLength});
  }
  // Moves to the end only to prove that the whole header lies in the file; the next line goes back
  // to the order table, which may be shorter than the space reserved for it.
  skipTo(input, headerStart, headerSize, "the song header");
  input.seek(headerStart + kSongFieldBytes);
  input.readBytes(uint32_t(songLength), song->orders);
  input.seek(headerStart + headerSize);
  if (patternCount > kMaxPatterns) throw tValueError::createFmt("XM: %d patterns", {patternCount});
  if ((flags & 1) == 0) {
    logWarning(format("XM: \"%s\" asks for Amiga periods; playing it with linear ones", {song->name}));
  }

  readPatterns(input, *song, patternCount);
  bool truncated = false;
  for (int i = 0; i < instrumentCount; i++) {
    if (truncated) {
      // Empty instruments keep the list at the stated count, so later instrument numbers still
      // have an entry.
      song->instruments.push_back(std::make_unique<tX96Instrument>());
      continue;
    }
    song->instruments.push_back(readInstrument(input, i + 1, truncated));
    if (truncated) {
      logWarning(format("XM: the file ends at instrument %d of %d; the rest are empty", {i + 1, instrumentCount}));
    }
  }

  for (uint8_t order : song->orders) {
    // Pads up to the highest pattern an order names: with 3 patterns and an order of 5, patterns
    // 3, 4 and 5 are added with 64 empty rows each.
    while (song->patterns.size() <= order) {
      song->patterns.push_back(std::make_unique<tX96Pattern>(song->channelCount, kEmptyPatternRows));
    }
  }
  if (song->restartPosition >= songLength) song->restartPosition = 0;
  return song;
}

}  // namespace dustup
