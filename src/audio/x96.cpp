/*
 * Loads an LX96 song from a stream and prepares its samples for looping. Loading reads strictly
 * forward: header, order list, row counts, one block with all patterns, then the instruments, each
 * followed by its samples. The sizes claimed for patterns and samples are checked against the
 * bytes left and against what their coding can hold before memory is allocated for them, and a
 * mismatch throws tValueError. Preparation is a separate step on the loaded song: it turns
 * ping-pong loops into forward ones and fills the guard samples behind each sample.
 */
#include "audio/x96.h"

#include <algorithm>
#include <cstring>

#include "audio/a96.h"
#include "compression/lz4.h"
#include "foundation/debug.h"

namespace dustup {

namespace {

// Longest sample we accept (in samples): far beyond any instrument, and small enough that
// unrolling a ping-pong loop and the guard samples stay inside 32-bit positions.
constexpr int64_t kMaxSampleLength = 0x3FFFFFFF;
// An LZ4 block expands at most 255-fold (every byte of a length extension adds 255).
constexpr int64_t kLz4MaxExpansion = 255;
// Each predictive frame of up to 1024 samples has at least its 8-byte frame header.
constexpr int64_t kA96FrameHeaderBytes = 8;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Reads count bytes of a record; a file that ends first is refused in the format's own words.
void readFields(tStream& input, void* buffer, uint32_t count, const char* what) {
  if (input.remaining() < count) throw tValueError::createFmt("X96: the file ends inside %s", {what});
  // An empty order list or row count table arrives with a count of 0 and possibly a null buffer,
  // so the stream is not called for it.
  if (count > 0) input.readBlock(buffer, count);
}

// Instrument and sample names: trailing zero bytes and spaces go.
std::string trimmedName(const uint8_t* field, size_t size) {
  // Only the end is trimmed: a zero byte or space inside the name stays.
  size_t n = size;
  while (n > 0 && (field[n - 1] == 0 || field[n - 1] == ' ')) n--;
  return std::string(reinterpret_cast<const char*>(field), n);
}

// The song name: every zero byte is skipped.
std::string songName(const uint8_t* field, size_t size) {
  std::string name;
  // Text behind a zero byte is joined on rather than cut off, and trailing spaces are kept.
  for (size_t i = 0; i < size; i++) {
    if (field[i] != 0) name += char(field[i]);
  }
  return name;
}

void readEnvelope(tStream& input, tX96Envelope& envelope) {
  uint8_t head[5];
  readFields(input, head, 5, "an envelope");
  envelope.enabled = (head[0] & 1) != 0;
  envelope.sustain = (head[0] & 2) != 0;
  envelope.loop = (head[0] & 4) != 0;
  // The point buffer below has room for kX96MaxEnvelopePoints points, so the count is checked
  // before the read that it sizes.
  if (head[1] > kX96MaxEnvelopePoints) throw tValueError::createFmt("X96: envelope has %d points", {head[1]});
  envelope.pointCount = head[1];
  envelope.sustainPoint = head[2];
  envelope.loopStart = head[3];
  envelope.loopEnd = head[4];
  uint8_t points[3 * kX96MaxEnvelopePoints];
  readFields(input, points, 3u * envelope.pointCount, "an envelope");
  for (int i = 0; i < envelope.pointCount; i++) {
    // A point is a two-byte tick and a one-byte value: point 2 takes bytes 6 to 8.
    envelope.points[size_t(i)].tick = le16(points + 3 * i);
    envelope.points[size_t(i)].value = points[3 * i + 2];
  }
  // Taken as stored: two points on one tick are a step, and the player passes over sustain and
  // loop points that name no point.
}

// The data checks, all before the sample's memory is allocated.
void checkSampleData(const tStream& input, const std::string& name, int64_t length, uint8_t coding, uint32_t stored) {
  if (length == 0 && stored != 0) throw tValueError("X96: empty sample with data");
  // Raw samples take exactly two bytes each, 200 bytes for 100 samples. Twice a 32-bit length may
  // need 33 bits, hence the 64-bit comparison.
  if (coding == scRaw && int64_t(stored) != 2 * length) {
    throw tValueError::createFmt("X96: raw sample is %d bytes, expected %d", {int64_t(stored), 2 * length});
  }
  // readSampleData decodes whatever is neither raw nor LZ4 as the predictive coding, so larger
  // values have to stop here.
  if (coding > scA96) throw tValueError::createFmt("X96: unknown sample coding %d", {coding});
  if (stored > input.remaining()) {
    throw tValueError::createFmt("X96: sample \"%s\" needs %d bytes, %d are left",
                                 {name, int64_t(stored), int64_t(input.remaining())});
  }
  if (length > kMaxSampleLength) {
    throw tValueError::createFmt("X96: sample \"%s\" of %d samples is too long", {name, length});
  }
  // Keeps a few stored bytes from claiming a huge allocation. 10 bytes of LZ4 can expand to 2550
  // bytes at most, so they pass for 1275 samples but not for 1276. With frames of 1024 samples,
  // 2500 predictive samples need three frames and so at least 24 bytes.
  const bool fits = length == 0 || coding == scRaw ||
                    (coding == scLz4Delta && 2 * length <= int64_t(stored) * kLz4MaxExpansion) ||
                    (coding == scA96 && (length + kA96FrameSize - 1) / kA96FrameSize * kA96FrameHeaderBytes <=
                                            int64_t(stored));
  if (!fits) {
    throw tValueError::createFmt("X96: %d bytes cannot hold the %d samples of \"%s\"", {int64_t(stored), length, name});
  }
}

// Fills sample.data in place, so allocate must have sized it for sample.length first.
void readSampleData(tStream& input, tX96Sample& sample, uint8_t coding, uint32_t stored) {
  const int64_t length = sample.length;
  if (length == 0) return;
  int16_t* out = sample.data.data();
  if (coding == scRaw) {
    tBytes bytes;
    input.readBytes(stored, bytes);
    for (int64_t i = 0; i < length; i++) out[i] = int16_t(le16(&bytes[size_t(2 * i)]));
  } else if (coding == scLz4Delta) {
    tBytes block;
    input.readBytes(stored, block);
    tBytes deltas(size_t(2 * length));
    lz4DecodeBlock(block.data(), stored, deltas.data(), uint32_t(deltas.size()), true);
    // The running sum wraps at 16 bits: deltas 0x7FFF and 2 give 0x7FFF, then 0x8001, which is
    // stored as -32767.
    uint16_t sum = 0;
    for (int64_t i = 0; i < length; i++) {
      sum = uint16_t(sum + le16(&deltas[size_t(2 * i)]));
      out[i] = int16_t(sum);
    }
  } else {
    // The predictive stream gets a stream of its own bytes, so that a damaged one cannot run on
    // into the next sample.
    tBytes bytes;
    input.readBytes(stored, bytes);
    tMemoryStream own(bytes);
    tLA96Reader reader;
    reader.openRaw(own, stOneSlotMono, int32_t(length));
    std::unique_ptr<tSound> sound = reader.decodeAll();
    // Only the samples themselves are copied; the guard samples behind them keep the zeros from
    // allocate.
    std::memcpy(out, sound->data, size_t(length) * sizeof(int16_t));
  }
}

std::unique_ptr<tX96Sample> readSample(tStream& input) {
  // The name, three 32-bit fields, six single bytes and the stored size. The offsets below follow
  // from these widths.
  uint8_t head[22 + 12 + 6 + 4];
  readFields(input, head, sizeof head, "a sample header");
  auto sample = std::make_unique<tX96Sample>();
  sample->name = trimmedName(head, 22);
  const uint32_t length = uint32_t(head[22] | head[23] << 8 | head[24] << 16 | uint32_t(head[25]) << 24);
  const uint32_t loopStart = uint32_t(head[26] | head[27] << 8 | head[28] << 16 | uint32_t(head[29]) << 24);
  const uint32_t loopLength = uint32_t(head[30] | head[31] << 8 | head[32] << 16 | uint32_t(head[33]) << 24);
  sample->loopType = head[34];
  sample->volume = head[35];
  sample->finetune = int8_t(head[36]);
  sample->panning = head[37];
  sample->relativeNote = int8_t(head[38]);
  const uint8_t coding = head[39];
  const uint32_t stored = uint32_t(head[40] | head[41] << 8 | head[42] << 16 | uint32_t(head[43]) << 24);
  if (sample->loopType > ltPingPong) throw tValueError::createFmt("X96: loop type %d", {sample->loopType});
  // Added in 64 bits: a start of 0xFFFFFFFF and a length of 2 would wrap to 1 in 32 bits and pass.
  // The check applies to unlooped samples too.
  if (uint64_t(loopStart) + loopLength > length) {
    throw tValueError::createFmt("X96: loop runs past the sample \"%s\"", {sample->name});
  }
  checkSampleData(input, sample->name, length, coding, stored);
  // The length is by now at most kMaxSampleLength and the loop lies within it, so these casts to
  // signed keep their values.
  sample->loopStart = int32_t(loopStart);
  sample->loopLength = int32_t(loopLength);
  sample->allocate(int32_t(length));
  readSampleData(input, *sample, coding, stored);
  return sample;
}

std::unique_ptr<tX96Instrument> readInstrument(tStream& input) {
  uint8_t head[22 + 1 + 2 + 4];
  readFields(input, head, sizeof head, "an instrument");
  auto instrument = std::make_unique<tX96Instrument>();
  instrument->name = trimmedName(head, 22);
  const int sampleCount = head[22];
  instrument->fadeout = le16(head + 23);
  instrument->vibratoType = head[25];
  instrument->vibratoSweep = head[26];
  instrument->vibratoDepth = head[27];
  instrument->vibratoRate = head[28];
  readEnvelope(input, instrument->volumeEnvelope);
  readEnvelope(input, instrument->panningEnvelope);
  // The file holds a note map only for two or more samples. Otherwise the map stays as
  // constructed, and reading one would shift every field after it.
  if (sampleCount > 1) readFields(input, instrument->noteMap.data(), kX96NoteCount, "a note map");
  // Samples keep their file order, because the note map refers to them by index.
  for (int i = 0; i < sampleCount; i++) instrument->samples.push_back(readSample(input));
  return instrument;
}

// All patterns lie in one block, compressed as a whole, with no sizes of their own; rowCounts, in
// pattern order, says where to cut it.
void readPatterns(tStream& input, tX96Song& song, const std::vector<uint16_t>& rowCounts) {
  uint8_t head[9];
  readFields(input, head, sizeof head, "the pattern block");
  const uint8_t coding = head[0];
  const uint32_t unpacked = le16(head + 1) | uint32_t(le16(head + 3)) << 16;
  const uint32_t stored = le16(head + 5) | uint32_t(le16(head + 7)) << 16;
  int64_t totalRows = 0;
  for (uint16_t rows : rowCounts) totalRows += rows;
  const int64_t expected = int64_t(song.channelCount) * totalRows * int64_t(sizeof(tX96Cell));
  // This equality keeps the copies below inside the block: the patterns take channels * rows cells
  // each, which adds up to exactly this size. Two patterns of 64 and 32 rows on 4 channels need
  // 384 cells.
  if (int64_t(unpacked) != expected) {
    throw tValueError::createFmt("X96: pattern block is %d bytes, the row counts say %d", {int64_t(unpacked), expected});
  }
  if (coding == 0 && stored != unpacked) throw tValueError("X96: stored pattern block size");
  if (coding > 1) throw tValueError::createFmt("X96: unknown pattern coding %d", {coding});
  if (stored > input.remaining()) {
    throw tValueError::createFmt("X96: pattern block needs %d bytes, %d are left",
                                 {int64_t(stored), int64_t(input.remaining())});
  }
  if (coding == 1 && int64_t(unpacked) > int64_t(stored) * kLz4MaxExpansion) {
    throw tValueError::createFmt("X96: %d bytes cannot hold a pattern block of %d", {int64_t(stored), int64_t(unpacked)});
  }
  tBytes block;
  input.readBytes(stored, block);
  if (coding == 1) {
    // The packed bytes move aside so that block can receive the output; a stored block is used as
    // it was read.
    tBytes packed = std::move(block);
    block.resize(unpacked);
    lz4DecodeBlock(packed.data(), stored, block.data(), unpacked, true);
  }
  size_t offset = 0;
  for (uint16_t rows : rowCounts) {
    auto pattern = std::make_unique<tX96Pattern>(song.channelCount, rows);
    const size_t bytes = pattern->cells.size() * sizeof(tX96Cell);
    // Cells are copied byte for byte, so the memory layout of tX96Cell is part of the file format.
    std::memcpy(pattern->cells.data(), block.data() + offset, bytes);
    offset += bytes;
    song.patterns.push_back(std::move(pattern));
  }
}

// Forward loops stay as they are; ping-pong loops become forward loops twice as long.
void unrollPingPong(tX96Sample& sample) {
  // With a loop start of 2 and a loop length of 3, loopEnd is 5 and the new length 8. Positions 5,
  // 6 and 7 take samples 4, 3 and 2, and the loop becomes the six samples from 2 to 7. Whatever
  // followed the old loop is dropped.
  const int32_t loopEnd = sample.loopStart + sample.loopLength;
  const int32_t length = loopEnd + sample.loopLength;
  std::vector<int16_t> data(size_t(length) + kX96GuardSamples);
  std::copy(sample.data.begin(), sample.data.begin() + loopEnd, data.begin());
  for (int32_t i = 0; i < sample.loopLength; i++) data[size_t(loopEnd + i)] = sample.data[size_t(loopEnd - 1 - i)];
  sample.data = std::move(data);
  sample.length = length;
  sample.loopLength *= 2;
  sample.loopType = ltForward;
}

void prepareSample(tX96Sample& sample) {
  // Unrolling comes first because it leaves a forward loop, whose guard samples the next branch
  // then fills.
  if (sample.loopType == ltPingPong && sample.loopLength > 0) unrollPingPong(sample);
  if (sample.loopType == ltForward && sample.loopLength > 0) {
    sample.length = sample.loopStart + sample.loopLength;
    sample.data.resize(size_t(sample.length) + kX96GuardSamples);
    for (int k = 0; k < kX96GuardSamples; k++) {
      // The guard samples continue the loop, so reading a little past its end gives the same
      // values as wrapping round. The remainder handles loops shorter than the guard: a loop of
      // one sample repeats that sample.
      sample.data[size_t(sample.length + k)] = sample.data[size_t(sample.loopStart + k % sample.loopLength)];
    }
  } else {
    // A loop type with a loop length of zero also ends up here and becomes unlooped, with silence
    // in the guard samples.
    sample.loopType = ltNone;
    sample.loopStart = 0;
    sample.loopLength = 0;
    sample.data.resize(size_t(sample.length) + kX96GuardSamples);
    std::fill(sample.data.begin() + sample.length, sample.data.end(), int16_t(0));
  }
}

}  // namespace

// length leaves out the guard samples, so data is longer than length says.
void tX96Sample::allocate(int32_t samples) {
  length = samples;
  data.assign(size_t(samples) + kX96GuardSamples, 0);
}

// The instrument keeps ownership of the result. Null means a note outside the map or a map entry
// that names no sample; loading does not check the entries, so callers have to expect it.
const tX96Sample* sampleForNote(const tX96Instrument& instrument, int32_t note) {
  if (note < 0 || note >= kX96NoteCount) return nullptr;
  const size_t index = instrument.noteMap[size_t(note)];
  return index < instrument.samples.size() ? instrument.samples[index].get() : nullptr;
}

std::unique_ptr<tX96Song> loadX96(tStream& input) {
  uint8_t head[kX96HeaderBytes] = {};
  // Reads what there is instead of demanding a full header, so that a short file of another kind
  // is reported by its tag and not as a truncated song.
  const uint32_t got = std::min<uint32_t>(input.remaining(), kX96HeaderBytes);
  input.readBlock(head, got);
  if (got < 4 || std::memcmp(head, "LX96", 4) != 0) {
    throw tValueError::createFmt("X96: not an X96 file, tag is \"%s\"",
                                 {std::string(reinterpret_cast<char*>(head), std::min<uint32_t>(got, 4))});
  }
  if (got < kX96HeaderBytes) throw tValueError("X96: the file ends inside its header");
  const int version = le16(head + 4);
  if (version != kX96Version) throw tValueError::createFmt("X96: version %d, this build reads %d", {version, kX96Version});
  auto song = std::make_unique<tX96Song>();
  // Bytes 6, 7 and 20 to 43 of the header are not used here.
  song->channelCount = head[8];
  song->speed = head[9];
  song->tempo = le16(head + 10);
  song->restartPosition = le16(head + 12);
  const int orderCount = le16(head + 14);
  const int patternCount = le16(head + 16);
  const int instrumentCount = le16(head + 18);
  song->name = songName(head + 44, 20);
  if (song->channelCount < 1 || song->channelCount > kX96MaxChannels) {
    throw tValueError::createFmt("X96: %d channels", {song->channelCount});
  }
  if (song->speed == 0 || song->tempo < 32) throw tValueError::createFmt("X96: speed %d, bpm %d", {song->speed, song->tempo});
  if (orderCount > kX96MaxOrders) {
    throw tValueError::createFmt("X96: %d orders, at most %d", {orderCount, kX96MaxOrders});
  }

  song->orders.resize(size_t(orderCount));
  readFields(input, song->orders.data(), uint32_t(orderCount), "the order list");
  for (int i = 0; i < orderCount; i++) {
    // With no patterns at all, only an empty order list passes.
    if (song->orders[size_t(i)] >= patternCount) {
      throw tValueError::createFmt("X96: order %d names pattern %d of %d", {i, song->orders[size_t(i)], patternCount});
    }
  }
  tBytes rowBytes(2 * size_t(patternCount));
  readFields(input, rowBytes.data(), uint32_t(rowBytes.size()), "the row counts");
  std::vector<uint16_t> rowCounts(static_cast<size_t>(patternCount));
  for (int i = 0; i < patternCount; i++) {
    rowCounts[size_t(i)] = le16(&rowBytes[2 * size_t(i)]);
    if (rowCounts[size_t(i)] < 1 || rowCounts[size_t(i)] > kX96MaxRows) {
      throw tValueError::createFmt("X96: pattern %d has %d rows", {i, rowCounts[size_t(i)]});
    }
  }
  readPatterns(input, *song, rowCounts);
  for (int i = 0; i < instrumentCount; i++) song->instruments.push_back(readInstrument(input));
  return song;
}

// Changes the samples in place, so lengths and loop bounds may differ from the file afterwards.
// The flag is set last: if an allocation throws midway, a later call starts over, and samples
// already done come out the same.
void prepare(tX96Song& song) {
  if (song.prepared) return;
  for (auto& instrument : song.instruments) {
    for (auto& sample : instrument->samples) prepareSample(*sample);
  }
  song.prepared = true;
}

}  // namespace dustup
