/*
 * Formats and parses numbers and text, cuts up strings and paths, turns calendar dates into day
 * counts and back, and hands out aligned memory. A format string is walked one character at a
 * time, and each finished directive goes with its argument to one function that writes it through
 * the same digit and padding helpers the integer conversions use. Dates and times share one
 * number, whole days plus a fraction of a day, so date and time of day are encoded and decoded
 * separately and simply added. Memory from either aligned allocator must be released through
 * freeMemAligned, because the real block address is stored just below the pointer.
 */
#include "foundation/utils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/debug.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/sysinfo.h"

namespace dustup {

namespace {

// Digits come out lowest first and are then copied backwards. The loop tests at its end so that 0
// still yields "0"; the largest uint64 has 20 digits, so the buffer is big enough.
std::string decimal(uint64_t magnitude, bool negative) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string text;
  text.reserve(size_t(n) + 1);
  if (negative) text += '-';
  while (n > 0) text += digits[--n];
  return text;
}

// The negation is done in unsigned arithmetic because the lowest int64 has no positive
// counterpart: it becomes 2^63 here, where negating it as signed would overflow.
uint64_t magnitudeOf(int64_t value) { return value < 0 ? 0 - uint64_t(value) : uint64_t(value); }

// Fills on the left and never cuts: text at or over the width comes back whole. A minus sign
// counts toward the width and the fill goes before it, so -5 at width 4 with '0' gives "00-5".
std::string fillTo(std::string text, int32_t width, char fill) {
  if (int32_t(text.size()) < width) text.insert(0, size_t(width) - text.size(), fill);
  return text;
}

// A float truncated toward zero into the 64-bit range.
int64_t truncated(double f) {
  if (std::isnan(f)) return 0;
  // The limit is 2^63 as a double. Converting a value at or beyond it to int64 is undefined, so
  // both ends are clamped before the cast.
  if (f >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (f <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return int64_t(f);
}

std::string groupedUnsigned(uint64_t magnitude, bool negative) {
  const std::string digits = decimal(magnitude, false);
  std::string text;
  if (negative) text += '-';
  for (size_t i = 0; i < digits.size(); i++) {
    // A comma goes in wherever the digits still to come are a multiple of three: for 1234567 that
    // is at i = 1 (six left) and i = 4 (three left), giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Must not return: callers rely on this to leave their value or magnitude unset on the failing
// branch.
[[noreturn]] void typeError(char directive, const tFormatArg& arg) {
  raiseError(std::string("Invalid type for %") + directive + ":" + decimal(arg.kind, false));
}

// Writes one argument as the directive letter asks. The width is a minimum length for d and b and
// the number of decimals for f; the other letters ignore it. The position and the whole format
// string are used only in the error text for d.
void appendDirective(std::string& out, char directive, const tFormatArg& arg, int32_t width, size_t position,
                     std::string_view fmt) {
  const tFormatKind k = arg.kind;
  switch (directive) {
    case 'd':
    case ',':
    case 'b': {
      bool negative;
      uint64_t magnitude;
      if (k == fkInteger || k == fkInt64) {
        negative = arg.i < 0;
        magnitude = magnitudeOf(arg.i);
      } else if (k == fkUInt64) {
        negative = false;
        magnitude = arg.u;
      } else if (k == fkFloat) {
        const int64_t v = truncated(arg.f);
        negative = v < 0;
        magnitude = magnitudeOf(v);
      } else if (directive == 'd') {
        raiseError("Invalid type for %d:" + decimal(k, false) + " at pos " + decimal(position, false) +
                   " on fmt: " + std::string(fmt));
      } else if (directive == 'b') {
        raiseError("Invalid type for %d:" + decimal(k, false));
      } else {
        typeError(directive, arg);
      }
      if (directive == 'd') out += fillTo(decimal(magnitude, negative), width, '0');
      else if (directive == ',') out += groupedUnsigned(magnitude, negative);
      else if (negative) raiseError("value for binary was negative");
      else out += intToBin(int64_t(magnitude), width, '0');
      return;
    }
    case 'f': {
      double value;
      if (k == fkInteger || k == fkInt64) value = double(arg.i);
      else if (k == fkFloat) value = arg.f;
      else throw Exception("Invalid type for %f:" + decimal(k, false));
      // The longest double has 309 digits before the point; with a sign, the point and at most 9
      // decimals it fits well within 400.
      char buffer[400];
      std::snprintf(buffer, sizeof buffer, "%.*f", int(width), value);
      out += buffer;
      return;
    }
    case 'h': {
      uint64_t value;
      if (k == fkInteger || k == fkInt64) value = uint64_t(arg.i);
      else if (k == fkPointer) value = arg.u;
      else if (k == fkFloat) value = uint64_t(truncated(arg.f));
      else typeError('h', arg);
      // The width is fixed at eight digits, so only the low 32 bits show: -1 prints as FFFFFFFF,
      // and the upper half of a 64-bit pointer is dropped.
      out += intToHex(value, 8);
      return;
    }
    case 's':
      if (k == fkString || k == fkCString || k == fkShortString) out += arg.s;
      else if (k == fkChar) out += char(arg.i);
      else if (k == fkInteger) out += decimal(magnitudeOf(arg.i), arg.i < 0);
      else typeError('s', arg);
      return;
    default:
      return;  // an unknown directive letter shows nothing but still takes its argument
  }
}

}  // namespace

// A two-state scan: outside a directive characters are copied, inside one they set the width or
// end it. Each letter uses up one argument, while %% uses none. A lone % at the end of the text
// shows nothing.
std::string format(std::string_view fmt, std::initializer_list<tFormatArg> args) {
  std::string out;
  // A short text stays inside the string itself: reserving room for it would take it to the
  // heap (the frame-rate label is formatted every frame).
  if (fmt.size() > out.capacity()) out.reserve(fmt.size() + 16);
  bool inDirective = false;
  int32_t width = 1;
  size_t argIndex = 0;
  for (size_t i = 0; i < fmt.size(); i++) {
    const char c = fmt[i];
    if (!inDirective) {
      if (c == '%') {
        inDirective = true;
        width = 1;
      } else {
        out += c;
      }
      continue;
    }
    inDirective = false;
    if (c == '%') {
      out += '%';
      width = 1;
      continue;
    }
    if (isDigit(c)) {
      // Each digit replaces the width instead of extending it, so the width stays within 0 to 9
      // and the last digit counts: %5.2f prints two decimals. Without a digit the width is 1, so
      // %f prints one decimal.
      width = c - '0';
      inDirective = true;
      continue;
    }
    if (c == '.') {
      if (i + 1 >= fmt.size() || !isDigit(fmt[i + 1])) raiseError("invalid formatting, decimal expected after \".\"");
      inDirective = true;
      continue;
    }
    // A directive without its argument shows nothing; callers pass one argument per directive.
    if (argIndex < args.size()) appendDirective(out, c, args.begin()[argIndex], width, i + 1, fmt);
    argIndex++;
  }
  return out;
}

std::string intToStr(int64_t value, int32_t width, char fill) {
  return fillTo(decimal(magnitudeOf(value), value < 0), width, fill);
}

std::string intToStrGrouped(int64_t value) { return groupedUnsigned(magnitudeOf(value), value < 0); }

// Takes the lowest bit first and puts each new one in front, so 5 becomes "101" and, at width 8
// with '0', "00000101". Zero gives one digit.
std::string intToBin(int64_t value, int32_t width, char fill) {
  if (value < 0) raiseError("value for binary was negative");
  std::string bits;
  uint64_t v = uint64_t(value);
  do {
    bits.insert(bits.begin(), char('0' + (v & 1)));
    v >>= 1;
  } while (v != 0);
  return fillTo(bits, width, fill);
}

// Yields exactly `digits` characters: higher digits of a larger value are dropped, and a count of
// 0 or less gives an empty string.
std::string intToHex(uint64_t value, int32_t digits) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text(size_t(digits > 0 ? digits : 0), '0');
  for (int32_t i = digits - 1; i >= 0; i--) {
    text[size_t(i)] = kHex[value & 15];
    value >>= 4;
  }
  return text;
}

// Accepts an optional sign followed by digits only, with no spaces, and only values in the int32
// range although the result is 64-bit.
int64_t strToInt(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) raiseErrorFmt("Invalid integer \"%s\"", {text});
  int64_t value = 0;
  for (; i < text.size(); i++) {
    if (!isDigit(text[i])) raiseErrorFmt("Invalid integer \"%s\"", {text});
    value = value * 10 + (text[i] - '0');
    // Checked after each digit so that a long number cannot overflow the int64. The limit is one
    // above the int32 maximum to let 2147483648 through for -2147483648; without the minus sign
    // the check after the loop refuses it.
    if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1) raiseErrorFmt("Invalid integer \"%s\"", {text});
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) raiseErrorFmt("Invalid integer \"%s\"", {text});
  return value;
}

// The whole trimmed text must be a number: "1.5x" fails, as do infinities, NaN and values too
// large for a double. On failure `value` is left untouched.
bool tryStrToFloat(const std::string& text, double& value) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Changes only ASCII letters, so the bytes of multi-byte characters stay as they are.
void lowerCaseInPlace(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
}

std::string lowerCase(std::string text) {
  lowerCaseInPlace(text);
  return text;
}

// Strips spaces and tabs only; line breaks stay.
void trimInPlace(std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) first++;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) last--;
  text = text.substr(first, last - first);
}

std::string trim(const std::string& text) {
  std::string copy = text;
  trimInPlace(copy);
  return copy;
}

std::string padRight(std::string text, char fill, size_t length) {
  if (text.size() < length) text.append(length - text.size(), fill);
  return text;
}

// Splits at the first separator, so "a=b=c" gives "a" and "b=c". `left` must not be the same
// string as `text`, since `right` is cut from `text` after `left` has been written.
bool splitAt(const std::string& text, char separator, std::string& left, std::string& right) {
  const size_t at = text.find(separator);
  if (at == std::string::npos) {
    left.clear();
    right.clear();
    return false;
  }
  left = text.substr(0, at);
  right = text.substr(at + 1);
  return true;
}

// The length check comes first, so a part longer than the text never matches; an empty part
// matches any text.
bool startsWith(const std::string& text, const std::string& part, bool ignoreCase) {
  if (text.size() < part.size()) return false;
  if (ignoreCase) return lowerCase(text.substr(0, part.size())) == lowerCase(part);
  return text.compare(0, part.size(), part) == 0;
}

bool endsWith(const std::string& text, const std::string& part, bool ignoreCase) {
  if (text.size() < part.size()) return false;
  const std::string tail = text.substr(text.size() - part.size());
  return ignoreCase ? lowerCase(tail) == lowerCase(part) : tail == part;
}

std::string extractFileName(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string extractExtension(const std::string& path) {
  const size_t sep = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder name: "a.b/c" has no extension.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return "";
  return path.substr(dot + 1);
}

std::string removeExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, dot);
}

// An empty side adds no separator, and a path already ending in either kind of slash gets no
// second one.
std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (a.back() == '\\' || a.back() == '/') return a + b;
  return a + "\\" + b;
}

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the very end.
  y -= m <= 2;
  // Eras are 400-year blocks of 146097 days. The shift by 399 makes the division round down for
  // negative years too.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day within the March-based year; (153 * m + 2) / 5 gives the days before month m, with March
  // as 0. For December 30 that is 275 + 29 = 304.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int32_t& year, int32_t& month, int32_t& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Removes the leap days passed so far before dividing by 365, so that the last day of a leap
  // year does not spill into the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = int32_t(doy - (153 * mp + 2) / 5 + 1);
  month = int32_t(mp < 10 ? mp + 3 : mp - 9);
  year = int32_t(yoe + era * 400 + (month <= 2));
}

// Day 0 of tDateTime, which comes to -25569. It may be set only during start-up, so static
// initialisers in other source files should not call encodeDate or decodeDate.
const int64_t kEpochDays = daysFromCivil(1899, 12, 30);

}  // namespace

tDateTime encodeDate(int32_t year, int32_t month, int32_t day) {
  return double(daysFromCivil(year, month, day) - kEpochDays);
}

void decodeDate(tDateTime dateTime, int32_t& year, int32_t& month, int32_t& day) {
  // Rounding down, not toward zero, keeps days before the epoch right: -0.25 is 18:00 on
  // 1899-12-29, and decodeTime takes its fraction from the same floor.
  civilFromDays(int64_t(std::floor(dateTime)) + kEpochDays, year, month, day);
}

tDateTime encodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond) {
  return (((double(hour) * 60 + minute) * 60 + second) * 1000 + millisecond) / 86400000.0;
}

void decodeTime(tDateTime dateTime, int32_t& hour, int32_t& minute, int32_t& second, int32_t& millisecond) {
  int64_t ms = int64_t(std::llround((dateTime - std::floor(dateTime)) * 86400000.0));
  // A fraction just short of midnight can round up to a full day. It is held at 23:59:59.999
  // because decodeDate would still report the old day.
  if (ms >= 86400000) ms = 86399999;
  hour = int32_t(ms / 3600000);
  minute = int32_t(ms / 60000 % 60);
  second = int32_t(ms / 1000 % 60);
  millisecond = int32_t(ms % 1000);
}

tDateTime now() {
  const platform::tCalendar c = platform::calendarNow();
  return encodeDate(c.year, c.month, c.day) + encodeTime(c.hour, c.minute, c.second, c.hundredths * 10);
}

std::string formatDate(tDateTime dateTime, const std::string& separator) {
  int32_t y, m, d;
  decodeDate(dateTime, y, m, d);
  return intToStr(y, 4) + separator + intToStr(m, 2) + separator + intToStr(d, 2);
}

std::string formatTime(tDateTime dateTime, const std::string& separator) {
  int32_t h, m, s, ms;
  decodeTime(dateTime, h, m, s, ms);
  return intToStr(h, 2) + separator + intToStr(m, 2) + separator + intToStr(s, 2);
}

// Leaves half a megabyte free and rounds down to whole megabytes, within 1 to 64: 10 MB free gives
// 9. The subtraction is signed so that a figure below half a megabyte goes negative instead of
// wrapping to a huge one.
int32_t heapReservationMB(uint64_t freePhysical) {
  const int64_t size = (int64_t(freePhysical) - 524288) / 1048576;
  if (size <= 0) return 1;
  if (size > 64) return 64;
  return int32_t(size);
}

void reserveHeap() {
  const platform::tMemoryFigures m = platform::memoryFigures();
  const int32_t size = heapReservationMB(m.freePhysical);
  logNoteFmt("Allocating fixed heap with size %d MB", {size});
  logNoteFmt(" - sysRam:%, used:%, free:%, total:%,",
             {int64_t(m.freePhysical), int64_t(m.heapUsed), int64_t(m.heapFree), int64_t(m.totalPhysical)});
  // The volatile pointer keeps the compiler from removing an allocation whose memory is never
  // used. A failed malloc is harmless, since free accepts null.
  void* volatile block = std::malloc(size_t(size) * 1048576);
  std::free(block);
}

// The six draws run on locals: drawn through the globals, clang 14 at -O3 for WebAssembly SIMD
// vectorises them and reloads the sequence's state for the vector lanes after it has stored
// the state the six draws end on (the load is folded into a load-and-splat past the store), so
// the browser build drew other numbers than every other build.
float randomNormal() {
  tRandomByteRun run;
  int32_t sum = 0;
  for (int i = 0; i < 6; i++) sum += run.Next();
  // Adding six draws makes middle values the likeliest. A sum of 768 maps to 0 and a sum of 0 to
  // -3.
  return float(sum) * (1.0f / 256.0f) - 3.0f;
}

// A bound of 0 or less returns 0 without drawing, which also keeps a negative number out of the
// unsigned cast.
int32_t random(int32_t n) { return n <= 0 ? 0 : int32_t(platform::randomBelow(uint32_t(n))); }

int32_t max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t max(int32_t a, int32_t b, int32_t c) { return max(max(a, b), c); }

// NaN fails both comparisons and gives 0.
int32_t sign(double x) {
  if (x > 0) return 1;
  if (x < 0) return -1;
  return 0;
}

float lerpClamped(float a, float b, float t) {
  // Written as a negated test so that a NaN t becomes 0 too.
  if (!(t > 0)) t = 0;
  if (t > 1) t = 1;
  // For finite ends this form gives exactly a at t = 0 and exactly b at t = 1.
  return (1 - t) * a + t * b;
}

// The block's own address sits in the pointer-sized slot just below the address handed out.
void getMemAligned(void*& p, uint32_t size, uint32_t alignment) {
  if (alignment == 0) alignment = 1;
  const size_t slot = sizeof(void*);
  // The address moves up by the slot and then by less than one alignment, so the extra room covers
  // both.
  auto* block = static_cast<uint8_t*>(std::malloc(size_t(size) + 2 * size_t(alignment) + slot));
  if (!block) raiseError("Could not allocate memory block");
  uintptr_t at = uintptr_t(block) + slot;
  // With 8-byte pointers and alignment 16, a block at 0x1000 gives 0x1008, rounded up to 0x1010,
  // with the slot at 0x1008. Other alignments are reached by stepping a byte at a time.
  if ((alignment & (alignment - 1)) == 0 && alignment <= 16) at = (at + alignment - 1) & ~uintptr_t(alignment - 1);
  else
    while (at % alignment != 0) at++;
  // Copied with memcpy because for small alignments the slot itself may not be aligned for a
  // pointer.
  std::memcpy(reinterpret_cast<void*>(at - slot), &block, slot);
  p = reinterpret_cast<void*>(at);
}

// Places the memory 0, 1024, 2048 or 3072 bytes past a 4096-byte boundary, by colour modulo 4:
// colour 6 gives 2048. Only a colour divisible by 4 yields a page-aligned address.
void getMemPage(void*& p, uint32_t size, uint32_t colour) {
  const size_t slot = sizeof(void*);
  const size_t offset = size_t(colour % 4) * 1024;
  auto* block = static_cast<uint8_t*>(std::malloc(size_t(size) + 4112 + offset));
  if (!block) raiseError("Could not allocate memory block");
  // Rounding up after skipping the slot moves at most slot + 4095 bytes, which the 4112 extra
  // bytes cover, and leaves room for the slot even at offset 0.
  const uintptr_t at = ((uintptr_t(block) + slot + 4095) & ~uintptr_t(4095)) + offset;
  std::memcpy(reinterpret_cast<void*>(at - slot), &block, slot);
  p = reinterpret_cast<void*>(at);
}

// Takes only pointers from getMemAligned or getMemPage, since it reads the block address from the
// slot below. The pointer is cleared, so a second call on the same variable does nothing; other
// copies of it still dangle.
void freeMemAligned(void*& p) {
  if (!p) return;
  void* block;
  std::memcpy(&block, static_cast<uint8_t*>(p) - sizeof(void*), sizeof(void*));
  std::free(block);
  p = nullptr;
}

void initUtils() { resetRandomByte(); }

}  // namespace dustup
