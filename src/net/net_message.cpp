/*
 * Turns a tNetMessage into the bytes of one packet and back. A packet is a type byte and then that
 * type's fields, with a length byte before each string and before the key list. Encoder and
 * decoder switch over the same types and must keep the same field order, so a change to one needs
 * the same change in the other. The encoder takes the message as the caller filled it, while the
 * decoder tests lengths, counts and ranges and gives up at the first that fails.
 */
#include "net/net_message.h"

#include <cmath>
#include <cstring>

#include "foundation/stream.h"
#include "foundation/utils.h"

namespace dustup {

namespace {

// Text over `longest` bytes is cut, not refused: a build string of 100 bytes goes out as the
// length 80 and its first 80 bytes. The length travels in one byte, so `longest` may not exceed
// 255.
void putString(tMemoryStream& s, const std::string& text, size_t longest) {
  const std::string cut = text.substr(0, longest);
  s.writeByte(uint8_t(cut.size()));
  s.writeBlock(cut.data(), uint32_t(cut.size()));
}

// Low half first, the order in which u64 reads it back.
void putQWord(tMemoryStream& s, uint64_t v) {
  s.writeDWord(uint32_t(v));
  s.writeDWord(uint32_t(v >> 32));
}

void putVersions(tMemoryStream& s, const tNetVersions& v) {
  s.writeWord(v.protocol);
  s.writeWord(v.replayFormat);
  putString(s, v.build, kNetBuildLength);
}

// Reads what the message's bytes hold, each read checked against what is left.
class tFields {
 public:
  // The number readers test nothing themselves: call has() for their total size first, or they run
  // past `end`. text() and versions() do their own tests.
  explicit tFields(const uint8_t* data, size_t size) : p(data), end(data + size) {}
  bool has(size_t n) const { return size_t(end - p) >= n; }
  bool done() const { return p == end; }
  uint8_t u8() { return *p++; }
  uint16_t u16() {
    // The low byte is read in its own statement because C++ leaves the order of the two operands
    // of | open. Bytes 34 12 give 0x1234.
    const uint16_t lo = u8();
    return uint16_t(lo | u8() << 8);
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | uint32_t(u16()) << 16;
  }
  uint64_t u64() {
    const uint64_t lo = u32();
    return lo | uint64_t(u32()) << 32;
  }
  bool text(std::string& out, size_t longest) {
    if (!has(1)) return false;
    const size_t n = u8();
    // A failed read leaves `out` alone, but the length byte is already consumed.
    if (n > longest || !has(n)) return false;
    out.assign(reinterpret_cast<const char*>(p), n);
    p += n;
    return true;
  }
  bool versions(tNetVersions& v) {
    if (!has(4)) return false;
    v.protocol = u16();
    v.replayFormat = u16();
    return text(v.build, kNetBuildLength);
  }

 private:
  const uint8_t* p;
  const uint8_t* end;
};

bool fail(std::string& error, const std::string& what) {
  error = what;
  return false;
}

// Bytes from 0x80 up fail whether char is signed (negative, below 0x20) or not (above 0x7E). Empty
// text passes, so validPlayerName tests for that itself.
bool printable(const std::string& text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

}  // namespace

bool validPlayerName(const std::string& name) {
  return !name.empty() && name.size() <= kNetNameLength && printable(name);
}

std::string versionsText(const tNetVersions& v) {
  return format("protocol %d, replay format %d, %s", {int64_t(v.protocol), int64_t(v.replayFormat), v.build});
}

std::vector<uint8_t> encodeNetMessage(const tNetMessage& m) {
  tMemoryStream s;
  s.writeByte(m.type);
  switch (m.type) {
    case ntHello:
    case ntRefuse:
      putVersions(s, m.versions);
      if (m.type == ntHello) putString(s, m.name, kNetNameLength);
      break;
    case ntWelcome: {
      putVersions(s, m.versions);
      putString(s, m.name, kNetNameLength);
      putQWord(s, m.settings.seed);
      uint32_t bits;
      // The float crosses as its bit pattern, so no rounding can make the two sides' frame times
      // differ.
      std::memcpy(&bits, &m.settings.frameTime, 4);
      s.writeDWord(bits);
      s.writeDWord(m.settings.matchLength);
      s.writeByte(m.settings.classic ? 1 : 0);
      s.writeByte(m.settings.delay);
      break;
    }
    case ntInput:
      s.writeDWord(m.frame);
      s.writeByte(uint8_t(m.keys.size()));
      s.writeBlock(m.keys.data(), uint32_t(m.keys.size()));
      break;
    case ntHash:
      s.writeDWord(m.frame);
      putQWord(s, m.hash);
      break;
    case ntPing:
    case ntPong: s.writeDWord(m.stamp); break;
  }
  return s.bytes();
}

// On failure `m` may be partly overwritten, but its type is set only on success. Fields the type
// does not carry keep what they held.
bool decodeNetMessage(const uint8_t* data, size_t size, tNetMessage& m, std::string& error) {
  if (size == 0) return fail(error, "an empty message");
  tFields f(data, size);
  const uint8_t type = f.u8();
  const char* const shortOrLong = "a message of the wrong length";
  switch (type) {
    case ntHello:
    case ntRefuse:
      if (!f.versions(m.versions)) return fail(error, shortOrLong);
      if (type == ntHello && (!f.text(m.name, kNetNameLength) || !validPlayerName(m.name)))
        return fail(error, "a hello without a valid name");
      break;
    case ntWelcome: {
      if (!f.versions(m.versions)) return fail(error, shortOrLong);
      if (!f.text(m.name, kNetNameLength) || !validPlayerName(m.name)) return fail(error, "a welcome without a valid name");
      if (!f.has(8 + 4 + 4 + 1 + 1)) return fail(error, shortOrLong);
      m.settings.seed = f.u64();
      const uint32_t bits = f.u32();
      // The bits can form any float, NaN included. The range test below is negated for that
      // reason: each comparison with NaN is false, so it is refused.
      std::memcpy(&m.settings.frameTime, &bits, 4);
      m.settings.matchLength = f.u32();
      const uint8_t flags = f.u8();
      m.settings.delay = f.u8();
      // The frame times a run may have (--fixed-dt's range).
      if (!(m.settings.frameTime >= 0.001f && m.settings.frameTime <= 0.1f))
        return fail(error, "a welcome with a frame time out of range");
      if (flags > 1) return fail(error, "a welcome with unknown flags");
      if (m.settings.matchLength < 1 || m.settings.matchLength > kNetLongestMatch)
        return fail(error, "a welcome with a match length out of range");
      m.settings.classic = flags & 1;
      if (m.settings.delay < 2 || m.settings.delay > kNetMostDelay) return fail(error, "a welcome with an input delay out of range");
      break;
    }
    case ntInput: {
      if (!f.has(5)) return fail(error, shortOrLong);
      m.frame = f.u32();
      const size_t count = f.u8();
      // Tested before the resize and the reads. A count of 0 is allowed and gives an empty list.
      if (count > kNetMostKeys) return fail(error, "an input with too many keys");
      if (!f.has(count)) return fail(error, shortOrLong);
      m.keys.resize(count);
      for (uint8_t& key : m.keys) {
        key = f.u8();
        // The release bit is masked off before the range test: 0x83 is index 3, nkUp, let go, and
        // passes; 0x0A is index 10, equal to nkCount, and is refused.
        if ((key & ~kNetRelease) >= nkCount) return fail(error, format("an input with the unknown key %d", {int64_t(key)}));
      }
      break;
    }
    case ntHash:
      if (!f.has(12)) return fail(error, shortOrLong);
      m.frame = f.u32();
      m.hash = f.u64();
      break;
    case ntPing:
    case ntPong:
      if (!f.has(4)) return fail(error, shortOrLong);
      m.stamp = f.u32();
      break;
    default: return fail(error, format("a message of the unknown type %d", {int64_t(type)}));
  }
  // Bytes left over are refused too, so a ping of 6 bytes fails just as one of 4 does.
  if (!f.done()) return fail(error, shortOrLong);
  m.type = tNetMessageType(type);
  return true;
}

}  // namespace dustup
