#include "game/replay.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "foundation/debug.h"
#include "foundation/utils.h"
#include "game/hud.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/pc/window_focus.h"

namespace dustup {

namespace {

constexpr char kMagic[4] = {'D', 'T', 'R', 'P'};
// Format 1 kept the window's focus as a bit of every frame; later formats keep its changes as
// events. Format 1 files are read into the same events.
constexpr uint16_t kFocusBitFormat = 1;
// From format 3 on the fingerprints cover the frame times too.
constexpr uint16_t kTimesCoveredFormat = 3;
// Formats before this one hold no players, match, sound or keys: their battles had neither a
// second player nor rounds, so only their classic runs play the same.
constexpr uint16_t kPlayersFormat = 4;
// The header's flags.
constexpr uint8_t kClassic = 0x01;
constexpr uint8_t kStartsUnfocused = 0x02;  // the window did not have the keyboard at the start
// A frame's first byte.
constexpr uint8_t kTiming = 0x01;   // the frame's time and the shown mean follow (first frame, or changed)
constexpr uint8_t kFocused = 0x02;  // format 1: the window had the keyboard
constexpr uint8_t kHash = 0x04;     // the world's fingerprint follows
constexpr int kCountShift = 3;
constexpr uint32_t kCountEscape = 31;  // the event count follows as 16 bits
// Bigger than any minute of play needs, small enough to read whole.
constexpr size_t kLargestReplay = size_t(256) << 20;

// Appends values low byte first whatever the host's byte order: u16(0x1234) stores 34 12.
class tWriter {
 public:
  void u8(uint32_t v) { bytes.push_back(uint8_t(v)); }
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v);
    u16(v >> 16);
  }
  void u64(uint64_t v) {
    u32(uint32_t(v));
    u32(uint32_t(v >> 32));
  }
  // Stores the exact bit pattern, so a frame time comes back without rounding.
  void f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
  }
  void f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    u64(bits);
  }
  std::vector<uint8_t> bytes;
};

// Mirror of tWriter over bytes it does not own. The reads do no bounds check; the caller must ask
// has() first.
class tReader {
 public:
  tReader(const uint8_t* data, size_t size) : p(data), end(data + size) {}
  bool has(size_t n) const { return size_t(end - p) >= n; }
  size_t left() const { return size_t(end - p); }
  uint32_t u8() { return *p++; }
  uint32_t u16() {
    // The low half is read in its own statement because C++ does not fix the order in which the
    // operands of | are evaluated.
    const uint32_t lo = u8();
    return lo | u8() << 8;
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | u16() << 16;
  }
  uint64_t u64() {
    const uint64_t lo = u32();
    return lo | uint64_t(u32()) << 32;
  }
  float f32() {
    const uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  double f64() {
    const uint64_t bits = u64();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  const uint8_t* p;
  const uint8_t* end;
};

size_t eventSize(uint8_t kind) {
  switch (kind) {
    case platform::tInputEvent::ieKeyByte: return 1;
    case platform::tInputEvent::ieMouse: return 4;
    case platform::tInputEvent::ieButtons: return 2;
    case platform::tInputEvent::ieFocus: return 1;
    default: return 0;
  }
}

bool fail(std::string& error, const std::string& what) {
  error = what;
  return false;
}

}  // namespace

std::string replayBuild() {
#ifdef DUSTUP_PORT_VERSION
  return std::string("Dustup ") + kVersionText + ", port " + DUSTUP_PORT_VERSION;
#else
  return std::string("Dustup ") + kVersionText;
#endif
}

std::vector<uint8_t> encodeReplay(const tReplay& replay) {
  tWriter w;
  for (char c : kMagic) w.u8(uint8_t(c));
  w.u16(kReplayFormat);
  const std::string build = replay.build.substr(0, 255);
  w.u8(uint32_t(build.size()));
  for (char c : build) w.u8(uint8_t(c));
  w.u64(replay.seed);
  w.f32(replay.fixedDt);
  w.u8((replay.classic ? kClassic : 0) | (replay.focusedAtStart ? 0 : kStartsUnfocused));
  w.u8(replay.players);
  w.u8(replay.matchLength);
  w.u8(replay.volume);
  w.u8(replay.mute ? 1 : 0);
  for (const tKeySet& set : replay.keys)
    for (uint16_t key : set.keys) w.u16(key);
  w.u16(replay.hashInterval);
  w.u32(uint32_t(replay.frames.size()));
  float dt = 0;
  double average = 0, clock = 0;
  for (size_t f = 0; f < replay.frames.size(); f++) {
    const tReplayFrame& frame = replay.frames[f];
    // With a fixed frame time the clock is the frame count times it: not stored.
    const bool timing =
        f == 0 || frame.dt != dt || frame.average != average || (replay.fixedDt == 0 && frame.clock != clock);
    const uint32_t count = uint32_t(frame.events.size());
    w.u8((timing ? kTiming : 0) | (frame.hasHash ? kHash : 0) |
         (std::min(count, kCountEscape) << kCountShift));
    if (count >= kCountEscape) w.u16(count);
    if (timing) {
      w.f32(frame.dt);
      w.f64(frame.average);
      if (replay.fixedDt == 0) w.f64(frame.clock);
      dt = frame.dt;
      average = frame.average;
      clock = frame.clock;
    }
    if (frame.hasHash) w.u64(frame.hash);
    for (const platform::tInputEvent& e : frame.events) {
      w.u8(e.kind);
      switch (e.kind) {
        case platform::tInputEvent::ieKeyByte: w.u8(e.byte); break;
        case platform::tInputEvent::ieMouse:
          w.u16(uint16_t(e.x));
          w.u16(uint16_t(e.y));
          break;
        case platform::tInputEvent::ieButtons: w.u16(e.buttons); break;
        case platform::tInputEvent::ieFocus: w.u8(e.focused ? 1 : 0); break;
      }
    }
  }
  w.u64(replay.finalHash);
  return std::move(w.bytes);
}

bool tReplayReader::begin(const uint8_t* data, size_t size, tReplay& replay, std::string& error) {
  tReader r(data, size);
  const char* const cut = "the file is cut short";
  if (!r.has(6) || std::memcmp(r.p, kMagic, 4) != 0) return fail(error, "not a replay");
  r.p += 4;
  const uint32_t format = r.u16();
  if (format < kFocusBitFormat || format > kReplayFormat)
    return fail(error, dustup::format("replay format %d; this build reads formats %d to %d",
                                      {format, kFocusBitFormat, kReplayFormat}));
  focusBits_ = format == kFocusBitFormat;
  replay.timesCovered = format >= kTimesCoveredFormat;
  if (!r.has(1)) return fail(error, cut);
  const uint32_t buildLength = r.u8();
  if (!r.has(buildLength)) return fail(error, cut);
  replay.build.assign(reinterpret_cast<const char*>(r.p), buildLength);
  r.p += buildLength;
  if (!r.has(8 + 4 + 1 + 2 + 4)) return fail(error, cut);
  replay.seed = r.u64();
  replay.fixedDt = r.f32();
  const uint32_t flags = r.u8();
  if (format >= kPlayersFormat) {
    if (!r.has(4 + 2 * kMostPlayers * kPlayerActions + 2 + 4)) return fail(error, cut);
    replay.players = uint8_t(r.u8());
    replay.matchLength = uint8_t(r.u8());
    replay.volume = uint8_t(r.u8());
    const uint32_t mute = r.u8();
    for (tKeySet& set : replay.keys)
      for (uint16_t& key : set.keys) key = uint16_t(r.u16());
    if (replay.players < 1 || replay.players > kMostPlayers) return fail(error, "the player count is out of range");
    if (replay.matchLength < 1 || replay.matchLength > 99 || replay.volume > 8 || mute > 1)
      return fail(error, "the match length or the sound is out of range");
    replay.mute = mute != 0;
  } else if (!(flags & kClassic)) {
    return fail(error, dustup::format("replay format %d was recorded before matches and two players; this build "
                                      "plays such replays only when they were recorded with --classic",
                                      {format}));
  }
  replay.hashInterval = uint16_t(r.u16());
  frames_ = r.u32();
  if (!(replay.fixedDt >= 0 && replay.fixedDt <= 1)) return fail(error, "the recorded frame time is out of range");
  if (flags > (focusBits_ ? kClassic : kClassic | kStartsUnfocused)) return fail(error, "unknown flags");
  replay.classic = flags & kClassic;
  replay.focusedAtStart = !(flags & kStartsUnfocused);
  if (replay.hashInterval == 0) return fail(error, "the fingerprint interval is 0");
  if (frames_ == 0) return fail(error, "no frames");
  // Every frame takes at least one byte: a count larger than the data is a damaged file.
  if (frames_ > r.left()) return fail(error, cut);
  // Format 1 keeps the focus in every frame's byte, the first frame's being the start's.
  if (focusBits_) replay.focusedAtStart = (*r.p & kFocused) != 0;
  wasFocused_ = replay.focusedAtStart;
  at_ = r.p;
  end_ = r.end;
  read_ = 0;
  fixedDt_ = replay.fixedDt;
  hashInterval_ = replay.hashInterval;
  return true;
}

bool tReplayReader::next(tReplayFrame& frame, std::string& error) {
  const char* const cut = "the file is cut short";
  tReader r(at_, size_t(end_ - at_));
  const uint32_t f = read_;
  if (f >= frames_) return fail(error, "no frames left");
  if (!r.has(1)) return fail(error, cut);
  const uint32_t head = r.u8();
  uint32_t count = head >> kCountShift;
  if (count == kCountEscape) {
    if (!r.has(2)) return fail(error, cut);
    count = r.u16();
  }
  if (!focusBits_ && (head & kFocused)) return fail(error, dustup::format("frame %d has unknown flags", {f}));
  frame.hasHash = head & kHash;
  frame.hash = 0;
  if (frame.hasHash != ((f + 1) % hashInterval_ == 0))
    return fail(error, dustup::format("frame %d has its fingerprint out of place", {f}));
  if (head & kTiming) {
    if (!r.has(fixedDt_ == 0 ? 20 : 12)) return fail(error, cut);
    frame.dt = r.f32();
    frame.average = r.f64();
    frame.clock = fixedDt_ == 0 ? r.f64() : double(f) * fixedDt_;
    if (!(frame.dt >= 0.001f && frame.dt <= 0.1f) || !std::isfinite(frame.average) || frame.average < 0 ||
        !std::isfinite(frame.clock))
      return fail(error, dustup::format("frame %d has a frame time out of range", {f}));
  } else if (f == 0) {
    return fail(error, "the first frame has no frame time");
  } else if (fixedDt_ != 0) {
    // The frame before left its time and mean in `frame`; the clock follows the frame number.
    frame.clock = double(f) * fixedDt_;
  }
  if (frame.hasHash) {
    if (!r.has(8)) return fail(error, cut);
    frame.hash = r.u64();
  }
  if (count > r.left()) return fail(error, cut);
  frame.events.resize(count);
  for (platform::tInputEvent& e : frame.events) {
    if (!r.has(1)) return fail(error, cut);
    const uint8_t kind = uint8_t(r.u8());
    const size_t n = eventSize(kind);
    if (n == 0) return fail(error, dustup::format("frame %d has an event of unknown kind %d", {f, kind}));
    if (!r.has(n)) return fail(error, cut);
    e = platform::tInputEvent{};
    e.kind = platform::tInputEvent::tKind(kind);
    if (kind == platform::tInputEvent::ieKeyByte) e.byte = uint8_t(r.u8());
    if (kind == platform::tInputEvent::ieMouse) {
      e.x = int16_t(r.u16());
      e.y = int16_t(r.u16());
    }
    if (kind == platform::tInputEvent::ieButtons) {
      e.buttons = uint16_t(r.u16());
      if (e.buttons > 7) return fail(error, dustup::format("frame %d has unknown mouse buttons", {f}));
    }
    if (kind == platform::tInputEvent::ieFocus) {
      const uint32_t focused = r.u8();
      if (focused > 1) return fail(error, dustup::format("frame %d has an unknown focus", {f}));
      e.focused = focused == 1;
    }
  }
  if (focusBits_ && f + 1 < frames_ && r.has(1)) {
    // A change of the bit in the next frame becomes an event at the end of this one, which is
    // when the machine learns of it, in time for the next frame to see it.
    const bool focused = (*r.p & kFocused) != 0;
    if (focused != wasFocused_) {
      platform::tInputEvent e;
      e.kind = platform::tInputEvent::ieFocus;
      e.focused = focused;
      frame.events.push_back(e);
    }
    wasFocused_ = focused;
  }
  at_ = r.p;
  read_++;
  return true;
}

bool tReplayReader::end(uint64_t& finalHash, std::string& error) {
  tReader r(at_, size_t(end_ - at_));
  if (read_ != frames_) return fail(error, "frames are left");
  if (!r.has(8)) return fail(error, "the file is cut short");
  finalHash = r.u64();
  if (r.left() != 0) return fail(error, "data follows the last frame");
  return true;
}

bool decodeReplay(const uint8_t* data, size_t size, tReplay& replay, std::string& error) {
  tReplayReader reader;
  if (!reader.begin(data, size, replay, error)) return false;
  replay.frames.clear();
  tReplayFrame frame;
  for (uint32_t f = 0; f < reader.frames(); f++) {
    if (!reader.next(frame, error)) return false;
    replay.frames.push_back(frame);
  }
  return reader.end(replay.finalHash, error);
}

tReplay loadReplay(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw tUserError("Cannot read the replay " + fileName);
  tReplay replay;
  std::vector<uint8_t>& bytes = replay.file;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    if (bytes.size() > kLargestReplay) throw tUserError("The replay " + fileName + " is too large");
  }
  if (in.bad()) throw tUserError("Cannot read the replay " + fileName);
  // The header first: a replay of another build is refused before its frames are read.
  std::string error;
  tReplayReader reader;
  if (!reader.begin(bytes.data(), bytes.size(), replay, error))
    throw tUserError("The replay " + fileName + " is damaged: " + error);
  if (replay.build != replayBuild())
    throw tUserError("The replay " + fileName + " was recorded by " + replay.build + "; this is " + replayBuild());
  // Every frame is checked now and decoded again as it plays: in memory the replay is its file.
  tReplayFrame frame;
  for (uint32_t f = 0; f < reader.frames(); f++) {
    if (!reader.next(frame, error)) throw tUserError("The replay " + fileName + " is damaged: " + error);
  }
  if (!reader.end(replay.finalHash, error)) throw tUserError("The replay " + fileName + " is damaged: " + error);
  replay.frameCount = reader.frames();
  return replay;
}

// ---- recording ----

namespace {

uint64_t mix64(uint64_t v) {
  v ^= v >> 33;
  v *= 0xFF51AFD7ED558CCDull;
  v ^= v >> 33;
  v *= 0xC4CEB9FE1A85EC53ull;
  return v ^ (v >> 33);
}

// The fingerprints a replay stores cover the frame times as well as the world, so that a time
// damaged in the file is found even where the world does not show it. Only what the file keeps
// is covered: with a fixed frame time the clock follows from the frame number.
uint64_t coverTimes(uint64_t times, float fixedDt, float dt, double average, double clock) {
  uint32_t dtBits;
  std::memcpy(&dtBits, &dt, 4);
  uint64_t averageBits, clockBits = 0;
  std::memcpy(&averageBits, &average, 8);
  if (fixedDt == 0) std::memcpy(&clockBits, &clock, 8);
  return mix64(mix64(mix64(times ^ dtBits) ^ averageBits) ^ clockBits);
}

}  // namespace

tReplayRecorder::tReplayRecorder(std::string fileName, tReplay header, tWorldHash hash)
    : fileName_(std::move(fileName)), replay_(std::move(header)), hash_(std::move(hash)) {
  replay_.build = replayBuild();
  replay_.frames.clear();
  // Whether the file can be made is found out now, not after the run.
  platform::tAtomicFile probe;
  std::string error;
  if (!probe.open(fileName_, error)) throw tUserError("Cannot write the replay " + fileName_ + ": " + error);
  replay_.focusedAtStart = platform::windowFocused();
  platform::setInputObserver([this](const platform::tInputEvent& e) { current_.events.push_back(e); });
}

// Only detaches the observer; without a call to finish() no file is written.
tReplayRecorder::~tReplayRecorder() { platform::setInputObserver(nullptr); }

void tReplayRecorder::frameTime(int64_t, float& dt, double& average, double& clock) {
  current_.dt = dt;
  current_.average = average;
  current_.clock = clock;
  times_ = coverTimes(times_, replay_.fixedDt, dt, average, clock);
}

bool tReplayRecorder::frameEnded(int64_t frame) {
  current_.hasHash = (frame + 1) % replay_.hashInterval == 0;
  if (current_.hasHash) current_.hash = hash_() ^ times_;
  replay_.frames.push_back(std::move(current_));
  current_ = tReplayFrame{};
  return false;
}

void tReplayRecorder::finish() {
  if (finished_ || replay_.frames.empty()) return;
  finished_ = true;
  platform::setInputObserver(nullptr);
  replay_.finalHash = hash_() ^ times_;
  const std::vector<uint8_t> bytes = encodeReplay(replay_);
  std::string error;
  if (!platform::writeWholeFile(fileName_, bytes.data(), bytes.size(), error))
    throw tUserError("Cannot write the replay " + fileName_ + ": " + error);
  const std::string line =
      format("Recorded %d frames to %s (%d bytes)", {int64_t(replay_.frames.size()), fileName_, int64_t(bytes.size())});
  platform::consoleWriteLine(line);
  logNote(line);
}

// ---- playing ----

tReplayPlayer::tReplayPlayer(std::string fileName, tReplay replay, tWorldHash hash)
    : fileName_(std::move(fileName)), replay_(std::move(replay)), hash_(std::move(hash)) {
  total_ = replay_.file.empty() ? int64_t(replay_.frames.size()) : int64_t(replay_.frameCount);
  if (!replay_.file.empty()) {
    tReplay header;
    std::string error;
    if (!reader_.begin(replay_.file.data(), replay_.file.size(), header, error))
      throw tUserError("The replay " + fileName_ + " is damaged: " + error);
  }
  platform::setLiveInput(false);
  platform::tInputEvent focus;
  focus.kind = platform::tInputEvent::ieFocus;
  focus.focused = replay_.focusedAtStart;
  platform::replayInput(focus);
}

tReplayPlayer::~tReplayPlayer() { platform::setLiveInput(true); }

const tReplayFrame& tReplayPlayer::frameAt(int64_t frame) {
  if (replay_.file.empty()) return replay_.frames[size_t(frame)];
  std::string error;
  while (decodedFrame_ < frame) {
    if (!reader_.next(decoded_, error)) throw tUserError("The replay " + fileName_ + " is damaged: " + error);
    decodedFrame_++;
  }
  if (decodedFrame_ != frame) throw tUserError(format("%s: frame %d was asked for again", {fileName_, frame}));
  return decoded_;
}

uint64_t tReplayPlayer::covered(uint64_t world) const { return replay_.timesCovered ? world ^ times_ : world; }

void tReplayPlayer::frameTime(int64_t frame, float& dt, double& average, double& clock) {
  const tReplayFrame& f = frameAt(frame);
  dt = f.dt;
  average = f.average;
  clock = f.clock;
  times_ = coverTimes(times_, replay_.fixedDt, dt, average, clock);
}

bool tReplayPlayer::frameEnded(int64_t frame) {
  const tReplayFrame& f = frameAt(frame);
  for (const platform::tInputEvent& e : f.events) platform::replayInput(e);
  if (f.hasHash && covered(hash_()) != f.hash)
    throw tUserError(format("%s: replay diverges at frame %d", {fileName_, frame}));
  played_ = frame + 1;
  return played_ == total_;
}

void tReplayPlayer::finish() {
  if (played_ != total_) {
    // Stopped before its end (the recorded input pressed Escape, or the window closed):
    // nothing to compare, but the player is told where.
    const std::string line = format("Replay of %s stopped at frame %d of %d", {fileName_, played_, total_});
    platform::consoleWriteLine(line);
    logNote(line);
    return;
  }
  if (covered(hash_()) != replay_.finalHash)
    throw tUserError(format("%s: replay diverges at frame %d", {fileName_, played_ - 1}));
  const std::string line = format("Replayed %d frames of %s: the same run as recorded", {played_, fileName_});
  platform::consoleWriteLine(line);
  logNote(line);
}

}  // namespace dustup
