#pragma once
// Message formatting, number and string conversions, path and date helpers, the start-up heap
// reservation, and small numeric and memory helpers.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/random.h"

namespace dustup {

// One argument of format: a tagged value. The tag numbers appear in the type-error messages.
enum tFormatKind : uint8_t {
  fkInteger = 0,   // 32-bit signed
  fkBoolean = 1,   // accepted by no directive
  fkChar = 2,
  fkFloat = 3,
  fkShortString = 4,
  fkPointer = 5,
  fkCString = 6,
  fkString = 11,
  fkInt64 = 16,
  fkUInt64 = 17,
};

struct tFormatArg {
  tFormatKind kind = fkInteger;
  int64_t i = 0;       // fkInteger, fkInt64, fkChar, fkBoolean
  uint64_t u = 0;      // fkUInt64, fkPointer
  double f = 0;        // fkFloat
  std::string_view s;  // fkString, fkCString

  tFormatArg(bool v) : kind(fkBoolean), i(v) {}
  tFormatArg(char v) : kind(fkChar), i(uint8_t(v)) {}
  // Integers up to 32 bits signed stay 32-bit; wider (and unsigned 32-bit) ones are 64-bit.
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  tFormatArg(T v) {
    if constexpr (std::is_signed_v<T> && sizeof(T) <= 4) {
      kind = fkInteger;
      i = v;
    } else if constexpr (!std::is_signed_v<T> && sizeof(T) < 4) {
      kind = fkInteger;
      i = v;
    } else if constexpr (std::is_signed_v<T> || sizeof(T) <= 4) {
      kind = fkInt64;
      i = int64_t(v);
    } else {
      kind = fkUInt64;
      u = uint64_t(v);
    }
  }
  // Enumerations show as their numeric value.
  template <typename T>
    requires std::is_enum_v<T>
  tFormatArg(T v) : tFormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
  template <std::floating_point T>
  tFormatArg(T v) : kind(fkFloat), f(double(v)) {}
  tFormatArg(const char* v) : kind(fkCString), s(v ? v : "") {}
  tFormatArg(const std::string& v) : kind(fkString), s(v) {}
  tFormatArg(std::string_view v) : kind(fkString), s(v) {}
  tFormatArg(const void* v) : kind(fkPointer), u(uint64_t(reinterpret_cast<uintptr_t>(v))) {}
  tFormatArg(std::nullptr_t) : kind(fkPointer) {}
};

// Directives: %d decimal (the width digit zero-fills), %, grouped by thousands, %b binary,
// %f fixed point with width decimals, %h eight hexadecimal digits, %s text, %% a percent sign.
std::string format(std::string_view fmt, std::initializer_list<tFormatArg> args = {});

std::string intToStr(int64_t value, int32_t width = 0, char fill = '0');
std::string intToStrGrouped(int64_t value);
std::string intToBin(int64_t value, int32_t width = 0, char fill = '0');
std::string intToHex(uint64_t value, int32_t digits);
int64_t strToInt(const std::string& text);
// True when the whole text is a finite number, which goes to `value`.
bool tryStrToFloat(const std::string& text, double& value);

std::string lowerCase(std::string text);
void lowerCaseInPlace(std::string& text);
std::string trim(const std::string& text);
void trimInPlace(std::string& text);
std::string padRight(std::string text, char fill, size_t length);
bool splitAt(const std::string& text, char separator, std::string& left, std::string& right);
bool startsWith(const std::string& text, const std::string& part, bool ignoreCase = false);
bool endsWith(const std::string& text, const std::string& part, bool ignoreCase = false);

// Paths: "/" and "\" both separate directories.
std::string extractFileName(const std::string& path);
std::string extractExtension(const std::string& path);
std::string removeExtension(const std::string& path);
std::string joinPath(const std::string& a, const std::string& b);

// Date-time: days since 1899-12-30, the fraction is the time of day.
using tDateTime = double;
tDateTime encodeDate(int32_t year, int32_t month, int32_t day);
void decodeDate(tDateTime dateTime, int32_t& year, int32_t& month, int32_t& day);
tDateTime encodeTime(int32_t hour, int32_t minute, int32_t second, int32_t millisecond);
void decodeTime(tDateTime dateTime, int32_t& hour, int32_t& minute, int32_t& second, int32_t& millisecond);
tDateTime now();
std::string formatDate(tDateTime dateTime, const std::string& separator);
std::string formatTime(tDateTime dateTime, const std::string& separator);

// Grows the heap at start-up by up to 64 MB and reports the memory figures.
void reserveHeap();
// The reservation size in MB for a free physical memory figure.
int32_t heapReservationMB(uint64_t freePhysical);

namespace detail {
// What the last byte carries into the next one, 0..254. Not a byte itself: a store through a
// byte type may alias anything, so the code around every draw would have to reload and store.
inline uint32_t randomCarry = 97;
}  // namespace detail

namespace detail {
// The byte made from counter bits: the product of their two low bytes plus the carry, whose
// next value is the product's high byte.
inline uint8_t mixRandomByte(uint64_t counterBits, uint32_t& carry) {
  const uint32_t counter = uint32_t(counterBits & 0xFFFF);
  const uint32_t product = (counter & 0xFF) * (counter >> 8);
  const uint8_t result = uint8_t((product & 0xFF) + carry);
  carry = product >> 8;
  return result;
}
}  // namespace detail

// Inline, as effects draw thousands of them per frame.
inline uint8_t randomByte() { return detail::mixRandomByte(platform::randomCounterBits(), detail::randomCarry); }

// randomByte's generator held in locals for a run of draws, so that a loop keeps it in
// registers: Next gives the bytes randomByte would, in the same order, and the state goes back
// when the run ends. Nothing else may draw while a run is open.
class tRandomByteRun {
 public:
  tRandomByteRun()
      : seeded(platform::detail::counterSeeded), sequence(platform::detail::counterSequence),
        carry(detail::randomCarry) {}
  ~tRandomByteRun() {
    platform::detail::counterSequence = sequence;
    detail::randomCarry = carry;
  }
  tRandomByteRun(const tRandomByteRun&) = delete;
  tRandomByteRun& operator=(const tRandomByteRun&) = delete;

  uint8_t Next() { return detail::mixRandomByte(seeded ? sequence.next() : platform::cycleCounter(), carry); }

 private:
  bool seeded;
  platform::detail::tSplitMix sequence;
  uint32_t carry;
};
float randomNormal();
int32_t random(int32_t n);
// Restarts the carry of randomByte (for repeatable runs and tests).
inline void resetRandomByte() { detail::randomCarry = 97; }

int32_t max(int32_t a, int32_t b);
int32_t max(int32_t a, int32_t b, int32_t c);
int32_t sign(double x);
float lerpClamped(float a, float b, float t);

void getMemAligned(void*& p, uint32_t size, uint32_t alignment);
void getMemPage(void*& p, uint32_t size, uint32_t colour);
void freeMemAligned(void*& p);

template <typename T>
void freeAndNil(T*& object) {
  T* old = object;
  object = nullptr;
  delete old;
}

// Module start: the byte generator starts from its initial carry.
void initUtils();

}  // namespace dustup
