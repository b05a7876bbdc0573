/*
 * Turns scan-code bytes into shift flags and buffered keys. keyEvent splits a key into bytes,
 * keyboardByte latches each one and raises vector 9, and biosKeyboardHandler reads the latch back
 * through port 0x60 and queues a word that keyboardBiosInterrupt later hands out. Head, tail,
 * flags and key words live in conventional memory, so the machine must be powered on first.
 */
#include "platform/pc/keyboard_controller.h"

#include "platform/pc/dpmi.h"
#include "platform/pc/input_tap.h"
#include "platform/lock.h"
#include "platform/pc/pc.h"
#include "platform/pc/ports.h"
#include "platform/pc/scan_codes.h"

namespace dustup::platform {

namespace {

// BIOS data area: buffer head and tail (offsets from 0x400), the buffer's own bounds.
constexpr uint32_t kHead = 0x41A;
constexpr uint32_t kTail = 0x41C;
// Offsets from 0x400, two bytes a slot: 0x1E up to but not including 0x3E makes 16 slots. At most
// 15 hold keys, since head equal to tail means empty.
constexpr uint16_t kBufferStart = 0x1E;
constexpr uint16_t kBufferEnd = 0x3E;
constexpr uint32_t kBufferStartPtr = 0x480;
constexpr uint32_t kBufferEndPtr = 0x482;

uint8_t gLatch = 0;
// Set by a 0xE0 byte and used up by the byte after it, which arrives in a separate interrupt.
bool gExtended = false;

// Characters of the main block for set-1 codes 0x00..0x39, unshifted and shifted.
constexpr char kPlain[] =
    "\0\x1b"
    "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
// Must keep the same length as kPlain: the handler checks the index against kPlain alone.
constexpr char kShifted[] =
    "\0\x1b"
    "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";

uint16_t read16(uint32_t at) {
  const uint8_t* m = conventionalMemory();
  return uint16_t(m[at] | m[at + 1] << 8);
}
void write16(uint32_t at, uint16_t v) {
  uint8_t* m = conventionalMemory();
  m[at] = uint8_t(v);
  m[at + 1] = uint8_t(v >> 8);
}

// Wraps at the end: 0x3C + 2 = 0x3E, so the slot after 0x3C is 0x1E.
uint16_t nextSlot(uint16_t slot) {
  slot = uint16_t(slot + 2);
  return slot >= kBufferEnd ? kBufferStart : slot;
}

void pushKey(uint16_t word) {
  const uint16_t tail = read16(kTail);
  const uint16_t next = nextSlot(tail);
  if (next == read16(kHead)) return;  // buffer full: the BIOS beeps and drops the key
  write16(0x400 + tail, word);
  write16(kTail, next);
}

// Leaves the key in the buffer; a caller that consumes it advances the head itself.
bool peekKey(uint16_t& word) {
  const uint16_t head = read16(kHead);
  if (head == read16(kTail)) return false;
  word = read16(0x400 + head);
  return true;
}

void setFlag(uint8_t bit, bool on) {
  uint8_t& flags = conventionalMemory()[kBiosKeyboardFlags];
  flags = uint8_t(on ? flags | bit : flags & ~bit);
}

}  // namespace

void resetKeyboardController() {
  gLatch = 0;
  gExtended = false;
  write16(kHead, kBufferStart);
  write16(kTail, kBufferStart);
  write16(kBufferStartPtr, kBufferStart);
  write16(kBufferEndPtr, kBufferEnd);
  conventionalMemory()[kBiosKeyboardFlags] = 0;
  setProtectedVector(0x09, biosKeyboardHandler);
  setProtectedVector(0x1B, biosBreakHandler);
}

void keyboardByte(uint8_t code) {
  tInputEvent event;
  event.byte = code;
  // A refused byte changes no latch and raises no interrupt.
  if (!admitInput(event)) return;
  tLockGuard guard;  // an interrupt never runs inside an "interrupts disabled" section
  gLatch = code;
  raiseInterrupt(0x09);
}

uint8_t keyboardDataPort() { return gLatch; }

// An extended key takes two interrupts: releasing 0xE01C sends 0xE0, then 0x1C with the release
// bit set.
void keyEvent(uint16_t code, bool down) {
  if ((code & 0xFF00) == kExtended) keyboardByte(kExtendedPrefix);
  keyboardByte(uint8_t((code & 0x7F) | (down ? 0 : kScanRelease)));
}

void biosKeyboardHandler() {
  const uint8_t c = inPortB(0x60);
  // Acknowledged before any return below, so prefixes and releases count too.
  outPortB(0x20, 0x20);
  if (c == kExtendedPrefix) {
    gExtended = true;
    return;
  }
  const bool extended = gExtended;
  gExtended = false;
  const bool release = c & kScanRelease;
  const uint8_t code = c & 0x7F;
  switch (code) {
    case kScanLeftShift: if (!extended) setFlag(0x02, !release); return;  // fake shifts of E0 keys ignored
    case kScanRightShift: setFlag(0x01, !release); return;
    // The prefix is not tested for Ctrl and Alt, so an E0-prefixed code drives the same bit.
    case kScanLeftCtrl: setFlag(0x04, !release); return;
    case kScanLeftAlt: setFlag(0x08, !release); return;
    default: break;
  }
  // Releases matter only to the shift flags; only presses enter the buffer.
  if (release) return;
  const uint8_t flags = conventionalMemory()[kBiosKeyboardFlags];
  uint8_t ch = 0;
  if (extended) {
    // Extended keys without a character of their own carry 0xE0 in the low byte.
    ch = code == kScanKeypadEnter ? '\r' : code == kScanKeypadDivide ? '/' : 0xE0;
  } else if (code < sizeof(kPlain) - 1) {
    ch = uint8_t((flags & 0x03) ? kShifted[code] : kPlain[code]);
    // Ctrl turns letters into 1 to 26: 'c' - 'a' + 1 = 3. That lies below 'A', so the next line
    // cannot convert it again.
    if ((flags & 0x04) && ch >= 'a' && ch <= 'z') ch = uint8_t(ch - 'a' + 1);
    if ((flags & 0x04) && ch >= 'A' && ch <= 'Z') ch = uint8_t(ch - 'A' + 1);
  }
  // Scan code high, character low: Ctrl with C (0x2E) gives 0x2E03. Codes past the table are
  // queued with character 0.
  pushKey(uint16_t(code << 8 | ch));
}

void biosBreakHandler() { requestBreak(); }

void keyboardBiosInterrupt(tRegisters& r) {
  uint16_t word = 0;
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      // Waiting is impossible here (nothing else runs): an empty buffer answers 0.
      if (peekKey(word)) write16(kHead, nextSlot(read16(kHead)));
      r.setAx(word);
      break;
    case 0x01:
    case 0x11:
      // Only looks: the key stays queued. A clear zero flag means AX holds a key; on an empty
      // buffer AX keeps its old value.
      if (peekKey(word)) {
        r.setAx(word);
        r.flags = uint16_t(r.flags & ~tRegisters::kZeroFlag);
      } else {
        r.flags = uint16_t(r.flags | tRegisters::kZeroFlag);
      }
      break;
    case 0x02:
      r.setAx(uint16_t((r.ax() & 0xFF00) | conventionalMemory()[kBiosKeyboardFlags]));
      break;
    default: break;
  }
}

}  // namespace dustup::platform
