/*
 * Reads RIFF WAVE data into a sound and writes sounds out as PCM. Reading first walks the chunk
 * list and gathers the format fields, the sample count and the place of the data, then seeks back
 * to that data and either copies it or decodes it as IMA ADPCM. The sound is allocated only once
 * the sizes agree with each other. Writing never seeks, because the header follows entirely from
 * the format and the data size.
 */
#include "audio/wave.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/debug.h"
#include "foundation/utils.h"

namespace dustup {

namespace {

constexpr uint32_t kWaveRate = 44100;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatImaAdpcm = 0x11;

const int16_t kImaStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Change of the step index by the low three bits of a code: 0 to 3 shrink the step by one place, 4
// to 7 grow it faster.
const int8_t kImaIndex[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened before its shift, so that a value of 128 or more does not land in the
// sign bit of an int.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// A repeated chunk overwrites the fields of the earlier one. samplesPerBlock is filled in only for
// IMA ADPCM.
struct tWaveInfo {
  bool hasFmt = false;
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
  uint16_t samplesPerBlock = 0;
  bool hasFact = false;
  uint32_t factCount = 0;
  bool hasData = false;
  uint32_t dataPos = 0;
  uint32_t dataSize = 0;
};

struct tImaState {
  int32_t sample = 0;
  int32_t index = 0;
  // Decodes one code: the low three bits scale the current step and bit 3 is the sign. From sample
  // 0 and index 0, code 7 adds (7 * 2 + 1) * 7 >> 3 = 13 and moves the index to 8; code 15
  // subtracts 13. The shift comes before the negation, so both signs round towards zero. The clamp
  // of the index keeps the next lookup inside kImaStep.
  int16_t step(uint8_t code) {
    int32_t diff = ((code & 7) * 2 + 1) * kImaStep[index] >> 3;
    if (code & 8) diff = -diff;
    sample = std::clamp(sample + diff, -32768, 32767);
    index = std::clamp(index + kImaIndex[code & 7], 0, 88);
    return int16_t(sample);
  }
};

tWaveInfo parseChunks(tStream& in) {
  uint8_t riff[12];
  in.seek(0);
  in.readBlock(riff, 12);
  if (std::memcmp(riff, "RIFF", 4) != 0) raiseError("Invalid WAVE RIFF tag");
  if (std::memcmp(riff + 8, "WAVE", 4) != 0) raiseError("Invalid WAVE format tag");
  tWaveInfo w;
  // Kept in 64 bits, so that adding a chunk size near 4 GiB cannot wrap and send the walk back to
  // an earlier chunk.
  uint64_t pos = 12;
  // Fewer than eight bytes at the end cannot hold a chunk header and are ignored.
  while (pos + 8 <= in.size) {
    uint8_t ch[8];
    in.seek(uint32_t(pos));
    in.readBlock(ch, 8);
    uint32_t size = le32(ch + 4);
    uint64_t body = pos + 8;
    if (size > in.size - body) raiseError("WAVE chunk extends past the end of the file");
    if (std::memcmp(ch, "fmt ", 4) == 0) {
      if (size < 16) raiseError("WAVE fmt chunk is too short");
      uint8_t f[20] = {};
      // Fields past a 16-byte chunk stay zero. How much of a chunk is read does not matter to the
      // walk, which seeks to each header by pos.
      in.readBlock(f, std::min<uint32_t>(size, 20));
      w.hasFmt = true;
      w.formatTag = le16(f);
      w.channels = le16(f + 2);
      w.rate = le32(f + 4);
      w.blockAlign = le16(f + 12);
      w.bits = le16(f + 14);
      if (w.formatTag == kFormatImaAdpcm) {
        if (size < 20) raiseError("IMA ADPCM fmt chunk has no samples-per-block field");
        // The extension must have two bytes to hold the samples-per-block field after its own
        // size.
        if (le16(f + 16) < 2) raiseError("IMA ADPCM fmt extension is too short");
        w.samplesPerBlock = le16(f + 18);
      }
    } else if (std::memcmp(ch, "fact", 4) == 0) {
      // A shorter fact chunk counts as absent.
      if (size >= 4) {
        w.hasFact = true;
        w.factCount = in.readDWord();
      }
    } else if (std::memcmp(ch, "data", 4) == 0) {
      w.hasData = true;
      w.dataPos = uint32_t(body);
      w.dataSize = size;
    }
    // Chunks start at even offsets: a body of 5 bytes is stepped over as 6.
    pos = body + size + (size & 1);
  }
  // Checked after the walk, so the chunks may come in any order.
  if (!w.hasFmt) raiseError("WAVE has no fmt chunk");
  if (!w.hasData) raiseError("WAVE has no data chunk");
  if (w.rate != kWaveRate) raiseErrorFmt("frequency must be %d but was %d", {int64_t(kWaveRate), int64_t(w.rate)});
  return w;
}

std::unique_ptr<tSound> readPcm(tStream& in, const tWaveInfo& w, const std::string& name) {
  tSoundFormat fmt = formatFor(w.bits, w.channels);
  if (fmt == sfNone) {
    raiseErrorFmt("Invalid PCM audio format %d-bit %d channels.", {int(w.bits), int(w.channels)});
  }
  uint32_t frameBytes = uint32_t(bytesPerFrame(fmt));
  if (w.dataSize % frameBytes != 0) raiseError("WAVE PCM data ends inside a sample");
  // A sound counts its frames in a signed 32-bit length: 2 GiB of 8-bit mono frames is one too many.
  if (w.dataSize / frameBytes > uint32_t(INT32_MAX)) {
    raiseErrorFmt("WAVE data holds %d frames, a sound holds at most %d",
                  {int64_t(w.dataSize / frameBytes), int64_t(INT32_MAX)});
  }
  auto sound = std::make_unique<tSound>(fmt, name, int32_t(w.dataSize / frameBytes));
  in.seek(w.dataPos);
  for (uint32_t done = 0; done < w.dataSize;) {
    uint32_t piece = std::min<uint32_t>(w.dataSize - done, 16384);
    in.readBlock(sound->data + done, piece);
    done += piece;
  }
  return sound;
}

// Each block decodes on its own: a four-byte header per channel gives the first sample and the
// step index, and the codes after the headers give the rest.
std::unique_ptr<tSound> readImaAdpcm(tStream& in, const tWaveInfo& w, const std::string& name) {
  const uint32_t c = w.channels;
  if (c != 1 && c != 2) raiseErrorFmt("IMA ADPCM needs 1 or 2 channels, not %d", {int(c)});
  if (w.bits != 4) raiseErrorFmt("IMA ADPCM needs 4 bits per sample, not %d", {int(w.bits)});
  const uint32_t align = w.blockAlign;
  if (align < 4 * c) raiseError("IMA ADPCM block is smaller than its channel headers");
  // The header holds one sample and each payload byte two codes: a mono block of 256 bytes has 252
  // * 2 + 1 = 505 samples. The check above keeps the subtraction from wrapping.
  const uint32_t perBlock = (align - 4 * c) * 2 / c + 1;
  if (w.samplesPerBlock != perBlock) {
    raiseErrorFmt("IMA ADPCM block says %d samples but holds %d",
                  {int(w.samplesPerBlock), int64_t(perBlock)});
  }
  if (w.dataSize % align != 0) raiseError("IMA ADPCM data ends inside a block");
  const uint64_t blocks = w.dataSize / align;
  const uint64_t capacity = uint64_t(perBlock) * blocks;
  // Counts samples per channel. A fact count of zero is treated like a missing one; a smaller
  // count than the blocks hold cuts off the padding at the end.
  uint64_t total = (w.hasFact && w.factCount != 0) ? w.factCount : capacity;
  if (total > capacity) raiseError("IMA ADPCM fact count exceeds the block data");
  if (total > 0x7FFFFFFF) raiseError("IMA ADPCM data is too large");
  // Whole runs only: an odd payload length would leave the last run half outside the block.
  if (c == 2 && (align - 8) % 8 != 0) {
    raiseError("stereo IMA ADPCM payload is not grouped in four-byte runs");
  }
  auto sound = std::make_unique<tSound>(c == 2 ? sf16Stereo : sf16Mono, name, int32_t(total));
  auto* out = reinterpret_cast<int16_t*>(sound->data);
  std::vector<uint8_t> block(align);
  in.seek(w.dataPos);
  uint64_t written = 0;
  for (uint64_t b = 0; b < blocks && written < total; b++) {
    in.readBlock(block.data(), align);
    tImaState st[2];
    for (uint32_t ch = 0; ch < c; ch++) {
      const uint8_t* h = block.data() + 4 * ch;
      st[ch].sample = int16_t(le16(h));
      st[ch].index = h[2];
      if (st[ch].index > 88) raiseErrorFmt("IMA ADPCM step index %d is out of range", {int(h[2])});
      out[written * c + ch] = int16_t(st[ch].sample);
    }
    // The loop condition leaves at least one sample to write, so taking off the header's sample
    // cannot wrap.
    const uint32_t more = uint32_t(std::min<uint64_t>(perBlock, total - written)) - 1;
    const uint8_t* payload = block.data() + 4 * c;
    if (c == 1) {
      for (uint32_t j = 0; j < more; j++) {
        // The low half of a byte comes first: j = 0 takes bits 0 to 3, j = 1 bits 4 to 7.
        uint8_t code = (payload[j / 2] >> ((j & 1) * 4)) & 15;
        out[written + 1 + j] = st[0].step(code);
      }
    } else {
      // Runs of four bytes (eight codes) alternate left, right.
      for (uint32_t ch = 0; ch < 2; ch++) {
        for (uint32_t j = 0; j < more; j++) {
          // For j = 9 on the right channel, run and inRun are both 1, so the code is the high half
          // of payload byte (1 * 2 + 1) * 4 + 0 = 12.
          uint32_t run = j / 8, inRun = j % 8;
          uint8_t byte = payload[(run * 2 + ch) * 4 + inRun / 2];
          uint8_t code = (byte >> ((inRun & 1) * 4)) & 15;
          out[(written + 1 + j) * 2 + ch] = st[ch].step(code);
        }
      }
    }
    written += more + 1;
  }
  return sound;
}

}  // namespace

std::unique_ptr<tSound> readWave(tStream& input, const std::string& name) {
  tWaveInfo w = parseChunks(input);
  if (w.formatTag == kFormatPcm) return readPcm(input, w, name);
  if (w.formatTag == kFormatImaAdpcm) return readImaAdpcm(input, w, name);
  raiseErrorFmt("WAVE format %d is not supported", {int(w.formatTag)});
}

std::unique_ptr<tResource> loadWave(const std::string& fileName) {
  tFileStream file(fileName, 0);
  return readWave(file, fileName);
}

void writeWaveHeader(tSoundFormat format, uint32_t dataSize, tStream& out) {
  const bool stereo = format == sf16Stereo || format == sf8Stereo;
  const bool eight = format == sf8Stereo || format == sf8Mono;
  const uint32_t channels = stereo ? 2 : 1, bits = eight ? 8 : 16;
  const uint32_t blockAlign = channels * bits / 8;
  out.writeBlock("RIFF", 4);
  // The RIFF size leaves out its own eight-byte header but includes the pad byte: 5 data bytes
  // give 36 + 5 + 1 = 42.
  out.writeDWord(36 + dataSize + (dataSize & 1));
  out.writeBlock("WAVEfmt ", 8);
  out.writeDWord(16);
  out.writeWord(kFormatPcm);
  out.writeWord(uint16_t(channels));
  out.writeDWord(kWaveRate);
  out.writeDWord(kWaveRate * blockAlign);
  out.writeWord(uint16_t(blockAlign));
  out.writeWord(uint16_t(bits));
  out.writeBlock("data", 4);
  out.writeDWord(dataSize);
}

void writeWave(const tSound& sound, tStream& out) {
  const uint32_t dataSize = sound.byteSize();
  writeWaveHeader(sound.format, dataSize, out);
  out.writeBlock(sound.data, dataSize);
  // The pad byte is counted in the RIFF size but not in the data chunk's size.
  if (dataSize & 1) out.writeByte(0);
}

void initWave() { registerLoader("wav", loadWave); }

}  // namespace dustup
