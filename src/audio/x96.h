#pragma once
// X96, our own tracker-module format: a song of orders, patterns of 5-byte cells, and
// instruments with envelopes and 16-bit mono samples. The XM importer builds the same objects
// and the X96 player plays them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/stream.h"

namespace dustup {

constexpr int kX96Version = 1;
constexpr int kX96MaxChannels = 32;
constexpr int kX96MaxRows = 256;
// The player remembers visited rows as order × 256 + row in a 65,536-bit map, so a song has at
// most 256 orders.
constexpr int kX96MaxOrders = 256;
constexpr int kX96MaxEnvelopePoints = 12;
constexpr int kX96NoteCount = 96;
constexpr uint8_t kX96KeyOff = 97;
// Extra samples after a sample's end, so that interpolation may read s[i + 1] at the last one.
constexpr int kX96GuardSamples = 4;
constexpr int kX96HeaderBytes = 64;

// A cell's effect, numbered as in XM: 0..9, then the letters from A = 10 on.
enum tX96Effect : uint8_t {
  fxArpeggio = 0x00,              // 0xy: the note, +x, +y semitones by turns
  fxPortaUp = 0x01,               // 1xx
  fxPortaDown = 0x02,             // 2xx
  fxTonePorta = 0x03,             // 3xx: slide to the cell's note
  fxVibrato = 0x04,               // 4xy: speed x, depth y
  fxTonePortaVolumeSlide = 0x05,  // 5xy: tone portamento on, volume slide xy
  fxVibratoVolumeSlide = 0x06,    // 6xy: vibrato on, volume slide xy
  fxTremolo = 0x07,               // 7xy: speed x, depth y
  fxPanning = 0x08,               // 8xx: set panning
  fxSampleOffset = 0x09,          // 9xx: start the note at xx * 256 samples
  fxVolumeSlide = 0x0A,           // Axy: up x or down y each tick
  fxPositionJump = 0x0B,          // Bxx: to order xx
  fxVolume = 0x0C,                // Cxx: set volume
  fxPatternBreak = 0x0D,          // Dxy: to row 10 x + y of the next order
  fxExtended = 0x0E,              // Exy: extended effect x (tX96ExtendedEffect), parameter y
  fxSpeed = 0x0F,                 // Fxx: speed (ticks per row) below 32, else tempo
  fxGlobalVolume = 0x10,          // Gxx
  fxGlobalVolumeSlide = 0x11,     // Hxy
  fxKeyOff = 0x14,                // Kxx: key off at tick xx
  fxEnvelopePosition = 0x15,      // Lxx: the envelopes' position
  fxPanningSlide = 0x19,          // Pxy: right x or left y each tick
  fxMultiRetrigger = 0x1B,        // Rxy: retrigger every y ticks, volume change x
  fxTremor = 0x1D,                // Txy: on x + 1 ticks, off y + 1
  fxExtraFinePorta = 0x21,        // Xxy: extra-fine portamento x (tX96ExtraFinePorta) by y
};

// The extended effects (fxExtended): the parameter's high nibble.
enum tX96ExtendedEffect : uint8_t {
  xeFinePortaUp = 0x1,
  xeFinePortaDown = 0x2,
  xePatternLoop = 0x6,   // E60 marks the loop's start, E6y plays it y more times
  xeRetrigger = 0x9,     // every y ticks
  xeFineVolumeUp = 0xA,
  xeFineVolumeDown = 0xB,
  xeNoteCut = 0xC,       // at tick y
  xeNoteDelay = 0xD,     // the cell starts at tick y
  xePatternDelay = 0xE,  // the row lasts y + 1 times as long
};

// The extra-fine portamentos (fxExtraFinePorta): the parameter's high nibble.
enum tX96ExtraFinePorta : uint8_t { xfUp = 0x1, xfDown = 0x2 };

// The volume column: 0x10..0x50 set the volume 0..64; above, the high nibble names a command
// and the low nibble is its value.
constexpr uint8_t kX96VolumeSet = 0x10;
constexpr uint8_t kX96VolumeSetLast = 0x50;
enum tX96VolumeColumn : uint8_t {
  vcSlideDown = 0x6,  // each tick
  vcSlideUp = 0x7,
  vcFineDown = 0x8,  // once, on the row
  vcFineUp = 0x9,
  vcVibratoSpeed = 0xA,
  vcVibrato = 0xB,  // with this depth
  vcPanning = 0xC,
  vcPanningSlideLeft = 0xD,
  vcPanningSlideRight = 0xE,
  vcTonePorta = 0xF,  // at 16 times this speed
};

// One pattern cell, as it lies in the pattern block.
struct tX96Cell {
  uint8_t note = 0;        // 0 none, 1..96 notes, 97 key off
  uint8_t instrument = 0;  // 0 none, else 1-based
  uint8_t volume = 0;      // volume column (tX96VolumeColumn), 0 none
  uint8_t effect = 0;      // tX96Effect
  uint8_t parameter = 0;
  bool operator==(const tX96Cell&) const = default;
};
static_assert(sizeof(tX96Cell) == 5);

struct tX96EnvelopePoint {
  uint16_t tick = 0;
  uint8_t value = 0;  // 0..64
  bool operator==(const tX96EnvelopePoint&) const = default;
};

struct tX96Envelope {
  bool enabled = false;
  bool sustain = false;
  bool loop = false;
  uint8_t pointCount = 0;
  uint8_t sustainPoint = 0;
  uint8_t loopStart = 0;
  uint8_t loopEnd = 0;
  std::array<tX96EnvelopePoint, kX96MaxEnvelopePoints> points{};
  bool operator==(const tX96Envelope&) const = default;
};

enum tX96LoopType : uint8_t {
  ltNone = 0,
  ltForward = 1,
  ltPingPong = 2,
};

// How a sample's data is stored in a file; in memory it is always 16-bit.
enum tX96SampleCoding : uint8_t {
  scRaw = 0,
  scLz4Delta = 1,  // an LZ4 block of 16-bit differences
  scA96 = 2,       // a header-less A96 predictive stream, one-slot mono
};

class tX96Sample {
 public:
  std::string name;
  // length + kX96GuardSamples values; the guard samples are written by prepare.
  std::vector<int16_t> data = std::vector<int16_t>(kX96GuardSamples);
  int32_t length = 0;
  int32_t loopStart = 0;
  int32_t loopLength = 0;
  uint8_t loopType = ltNone;
  uint8_t volume = 64;  // 0..64
  int8_t finetune = 0;
  uint8_t panning = 128;
  int8_t relativeNote = 0;

  // Sets the length and a zeroed data array of length + guard samples.
  void allocate(int32_t samples);
};

class tX96Instrument {
 public:
  std::string name;
  std::vector<std::unique_ptr<tX96Sample>> samples;
  // Entry n is the sample index for note n + 1.
  std::array<uint8_t, kX96NoteCount> noteMap{};
  tX96Envelope volumeEnvelope;
  tX96Envelope panningEnvelope;
  uint16_t fadeout = 0;
  uint8_t vibratoType = 0;
  uint8_t vibratoSweep = 0;
  uint8_t vibratoDepth = 0;
  uint8_t vibratoRate = 0;
};

class tX96Pattern {
 public:
  tX96Pattern(int32_t channels, int32_t rows)
      : channelCount(channels), rowCount(rows), cells(size_t(channels) * size_t(rows)) {}
  tX96Cell& cell(int32_t row, int32_t channel) { return cells[size_t(row * channelCount + channel)]; }
  const tX96Cell& cell(int32_t row, int32_t channel) const {
    return cells[size_t(row * channelCount + channel)];
  }

  int32_t channelCount;
  int32_t rowCount;
  std::vector<tX96Cell> cells;  // rows × channels, row by row
};

class tX96Song {
 public:
  std::string name;
  int32_t channelCount = 0;
  int32_t speed = 6;    // ticks per row
  int32_t tempo = 125;  // BPM
  int32_t restartPosition = 0;
  tBytes orders;  // pattern numbers
  std::vector<std::unique_ptr<tX96Pattern>> patterns;
  std::vector<std::unique_ptr<tX96Instrument>> instruments;
  bool prepared = false;
};

// The instrument's sample for note index 0..95, or null when the map names no existing sample
// (and for every index above 95).
const tX96Sample* sampleForNote(const tX96Instrument& instrument, int32_t note);

// Reads a whole module from the stream's position; raises tValueError on any fault.
std::unique_ptr<tX96Song> loadX96(tStream& input);

// Once per song: unrolls ping-pong loops into forward ones, cuts looped samples at their loop
// end and writes the guard samples.
void prepare(tX96Song& song);

}  // namespace dustup
