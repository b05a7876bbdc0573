/*
 * Builds the whole module in one growing byte buffer: a fixed header, the order list, the pattern
 * section, then each instrument followed directly by its samples. saveX96 checks the song-wide
 * limits and fills the header, while the put helpers append their parts and check the limits of
 * what they write. Nothing is aligned or indexed, so the order of the appends is the file layout.
 * The output stream is touched once, at the very end, so a song rejected by a check leaves it
 * unchanged.
 */
#include "audio_encode/x96_write.h"

#include <algorithm>
#include <cstring>

#include "audio_encode/a96_encode.h"
#include "audio/sound.h"
#include "compression_encode/lz4_encoder.h"
#include "foundation/debug.h"

namespace dustup {

namespace {

// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12. Bits above the low 16 are
// dropped, so callers check ranges beforehand where a value could be larger.
void putWord(tBytes& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

void putDWord(tBytes& out, uint32_t value) {
  putWord(out, value & 0xFFFF);
  putWord(out, value >> 16);
}

// A fixed-size name field, cut to its size and padded with zero bytes.
void putName(tBytes& out, const std::string& name, size_t size) {
  for (size_t i = 0; i < size; i++) out.push_back(i < name.size() ? uint8_t(name[i]) : 0);
}

// The count is checked before anything is appended, and it also bounds the loop over the points.
// The flags share one byte: enabled with a loop but no sustain gives 1 + 4 = 5. Each point takes
// three bytes, a 16-bit tick and a value.
void putEnvelope(tBytes& out, const tX96Envelope& envelope) {
  if (envelope.pointCount > kX96MaxEnvelopePoints) {
    throw tValueError::createFmt("X96: envelope has %d points", {envelope.pointCount});
  }
  out.push_back(uint8_t((envelope.enabled ? 1 : 0) | (envelope.sustain ? 2 : 0) | (envelope.loop ? 4 : 0)));
  out.push_back(envelope.pointCount);
  out.push_back(envelope.sustainPoint);
  out.push_back(envelope.loopStart);
  out.push_back(envelope.loopEnd);
  for (int i = 0; i < envelope.pointCount; i++) {
    putWord(out, envelope.points[size_t(i)].tick);
    out.push_back(envelope.points[size_t(i)].value);
  }
}

tBytes sampleBytes(const tX96Sample& sample) {
  tBytes bytes;
  bytes.reserve(size_t(sample.length) * 2);
  for (int32_t i = 0; i < sample.length; i++) putWord(bytes, uint16_t(sample.data[size_t(i)]));
  return bytes;
}

// Stores each value as its difference from the one before, starting from 0, so that smooth sound
// gives small, repetitive words. The subtraction wraps at 16 bits, which loses nothing as long as
// the reader's sum wraps too: 100, 50 is stored as 100, 65486, and 100 + 65486 wraps back to 50.
tBytes deltaBlock(const tX96Sample& sample, tLz4Level level) {
  tBytes deltas;
  deltas.reserve(size_t(sample.length) * 2);
  uint16_t previous = 0;
  for (int32_t i = 0; i < sample.length; i++) {
    const uint16_t value = uint16_t(sample.data[size_t(i)]);
    putWord(deltas, uint16_t(value - previous));
    previous = value;
  }
  return lz4Compress(deltas, level);
}

// Needs a sample of at least one frame; putSample sends empty ones down the raw path instead.
tBytes predictiveStream(const tX96Sample& sample, int minShift) {
  tSound sound(sf16Mono, sample.name, sample.length);
  std::memcpy(sound.data, sample.data.data(), size_t(sample.length) * sizeof(int16_t));
  tMemoryStream stream;
  encodeA96Raw(sound, stream, minShift);
  return stream.bytes();
}

void putSample(tBytes& out, const tX96Sample& sample, const tX96WriteOptions& options) {
  // An empty sample has no data to code; the predictive stream cannot even be empty.
  const tX96SampleCoding coding = sample.length == 0 ? scRaw : options.samples;
  tBytes data = coding == scRaw        ? sampleBytes(sample)
                : coding == scLz4Delta ? deltaBlock(sample, options.lz4Level)
                                       : predictiveStream(sample, options.a96MinShift);
  putName(out, sample.name, 22);
  // Counted in 16-bit values, unlike the data size further down, which is in bytes: a raw sample
  // of 1000 values writes 1000 here and 2000 there.
  putDWord(out, uint32_t(sample.length));
  putDWord(out, uint32_t(sample.loopStart));
  putDWord(out, uint32_t(sample.loopLength));
  out.push_back(sample.loopType);
  out.push_back(sample.volume);
  out.push_back(uint8_t(sample.finetune));
  out.push_back(sample.panning);
  out.push_back(uint8_t(sample.relativeNote));
  // The coding really used, which for an empty sample differs from the requested one.
  out.push_back(coding);
  putDWord(out, uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

void putInstrument(tBytes& out, const tX96Instrument& instrument, const tX96WriteOptions& options) {
  if (instrument.samples.size() > 255) {
    throw tValueError::createFmt("X96: instrument \"%s\" has %d samples, at most 255 fit",
                                 {instrument.name, int64_t(instrument.samples.size())});
  }
  putName(out, instrument.name, 22);
  out.push_back(uint8_t(instrument.samples.size()));
  putWord(out, instrument.fadeout);
  out.push_back(instrument.vibratoType);
  out.push_back(instrument.vibratoSweep);
  out.push_back(instrument.vibratoDepth);
  out.push_back(instrument.vibratoRate);
  putEnvelope(out, instrument.volumeEnvelope);
  putEnvelope(out, instrument.panningEnvelope);
  // The note map is present only with two or more samples, so a reader has to decide from the
  // sample count written above whether to expect it.
  if (instrument.samples.size() > 1) out.insert(out.end(), instrument.noteMap.begin(), instrument.noteMap.end());
  for (const auto& sample : instrument.samples) putSample(out, *sample, options);
}

// Row counts go straight to the output, ahead of the block, while the cells of all patterns are
// joined and packed together. The block has no separators: a reader splits it by rows times
// channels, so 64 rows of 4 channels take 256 cells.
void putPatterns(tBytes& out, const tX96Song& song, tLz4Level level) {
  tBytes block;
  for (const auto& pattern : song.patterns) {
    if (pattern->rowCount < 1 || pattern->rowCount > kX96MaxRows || pattern->channelCount != song.channelCount) {
      throw tValueError::createFmt("X96: a pattern of %d rows and %d channels in a song of %d channels",
                                   {pattern->rowCount, pattern->channelCount, song.channelCount});
    }
    putWord(out, uint16_t(pattern->rowCount));
    // Cells are copied as they lie in memory, which makes the layout of tX96Cell part of the file
    // format.
    const auto* cells = reinterpret_cast<const uint8_t*>(pattern->cells.data());
    block.insert(block.end(), cells, cells + pattern->cells.size() * sizeof(tX96Cell));
  }
  const tBytes packed = block.empty() ? tBytes() : lz4Compress(block, level);
  // On a tie the raw block is kept. With no patterns the compressor is not called, and the flag
  // and both sizes are written as 0.
  const bool useLz4 = !block.empty() && packed.size() < block.size();
  const tBytes& stored = useLz4 ? packed : block;
  out.push_back(useLz4 ? 1 : 0);
  putDWord(out, uint32_t(block.size()));
  putDWord(out, uint32_t(stored.size()));
  out.insert(out.end(), stored.begin(), stored.end());
}

}  // namespace

void saveX96(const tX96Song& song, tStream& output, const tX96WriteOptions& options) {
  // The defaults are put in before the range checks, so those test the values that will be stored.
  const int32_t speed = song.speed <= 0 ? 6 : song.speed;
  const int32_t tempo = song.tempo < 32 ? 125 : song.tempo;
  if (song.channelCount < 1 || song.channelCount > kX96MaxChannels) {
    throw tValueError::createFmt("X96: %d channels", {song.channelCount});
  }
  if (speed > 255 || tempo > 0xFFFF) throw tValueError::createFmt("X96: speed %d, bpm %d", {speed, tempo});
  if (song.orders.size() > size_t(kX96MaxOrders)) {
    throw tValueError::createFmt("X96: %d orders, at most %d", {int64_t(song.orders.size()), kX96MaxOrders});
  }
  if (song.patterns.size() > 0xFFFF || song.instruments.size() > 0xFFFF || song.restartPosition < 0 ||
      song.restartPosition > 0xFFFF) {
    throw tValueError::createFmt("X96: %d patterns, %d instruments, restart at %d do not fit",
                                 {int64_t(song.patterns.size()), int64_t(song.instruments.size()), song.restartPosition});
  }
  // Starting from zeros gives the bytes not assigned below a defined value and pads a short song
  // name. A name of 20 or more bytes fills its field with no terminating zero.
  tBytes out(kX96HeaderBytes, 0);
  std::memcpy(out.data(), "LX96", 4);
  out[4] = kX96Version;
  out[8] = uint8_t(song.channelCount);
  out[9] = uint8_t(speed);
  out[10] = uint8_t(tempo);
  out[11] = uint8_t(tempo >> 8);
  out[12] = uint8_t(song.restartPosition);
  out[13] = uint8_t(song.restartPosition >> 8);
  // Two bytes are needed because a full list of 256 orders does not fit in one: it is stored as 0,
  // 1.
  out[14] = uint8_t(song.orders.size());
  out[15] = uint8_t(song.orders.size() >> 8);
  out[16] = uint8_t(song.patterns.size());
  out[17] = uint8_t(song.patterns.size() >> 8);
  out[18] = uint8_t(song.instruments.size());
  out[19] = uint8_t(song.instruments.size() >> 8);
  std::copy_n(song.name.begin(), std::min<size_t>(song.name.size(), 20), out.begin() + 44);
  out.insert(out.end(), song.orders.begin(), song.orders.end());
  putPatterns(out, song, options.lz4Level);
  for (const auto& instrument : song.instruments) putInstrument(out, *instrument, options);
  output.writeBlock(out.data(), uint32_t(out.size()));
}

}  // namespace dustup
