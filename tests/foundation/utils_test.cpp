/*
 * Checks the foundation helpers for formatting, number, string, path and date conversion, memory
 * blocks and random numbers against literal expectations. Most formatting cases run from tables.
 * Error tests also read the shared log history, whose last entry must come from the call just
 * made. The random tests share generator state, so a test that compares two runs seeds the
 * platform generator and resets the byte generator before both.
 */
#include "foundation/utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

#include "foundation/debug.h"
#include "platform/random.h"

namespace dustup {
namespace {

// args does not own its elements. The arrays behind it live as long as the table they are
// initialised in, so a case copied out of the test would dangle.
struct tFormatCase {
  const char* fmt;
  std::initializer_list<tFormatArg> args;
  const char* expected;
};

TEST(Format, Directives) {
  const std::string name = "title.p96";
  // Only the last digit of %12d sets the width, giving 07, and zeros go in front of a sign, giving
  // 0-5. An unknown directive prints nothing but uses up its argument, so %x%d with 1 and 2 gives
  // 2. %h keeps the low 32 bits, so 4294967296 (2^32) gives eight zeros. 1.005f gives 1.00 because
  // the nearest float lies just below 1.005.
  const tFormatCase cases[] = {
      {"loaded %s (%dx%d) in %.2fs", {name, 640, 480, 0.25}, "loaded title.p96 (640x480) in 0.25s"},
      {" - Memory (used:%,K free:%,K, total:%,K)", {1234, 1234567, int64_t(-1234)},
       " - Memory (used:1,234K free:1,234,567K, total:-1,234K)"},
      {"%h", {19778}, "00004D42"},
      {"100%", {}, "100"},
      {"a%%b", {}, "a%b"},
      {"%12d", {7}, "07"},
      {"%3d", {-5}, "0-5"},
      {"%d", {-5}, "-5"},
      {"%x%d", {1, 2}, "2"},
      {"%d", {2.9}, "2"},
      {"%d", {-2.9}, "-2"},
      {"%h", {-1}, "FFFFFFFF"},
      {"%h", {int64_t(4294967296)}, "00000000"},
      {"%h", {2.5}, "00000002"},
      {"%,", {999}, "999"},
      {"%,", {1000}, "1,000"},
      {"%,", {0}, "0"},
      {"%,", {uint64_t(18446744073709551615ull)}, "18,446,744,073,709,551,615"},
      {"%b", {6}, "110"},
      {"%8b", {6}, "00000110"},
      {"%b", {0}, "0"},
      {"%f", {3.14159}, "3.1"},
      {"%.0f", {3.14159}, "3"},
      {"%0f", {3.14159}, "3"},
      {"%.2f", {5}, "5.00"},
      {"%2f", {1.005f}, "1.00"},
      {"%s", {'c'}, "c"},
      {"%s", {-42}, "-42"},
      {"%s|%s", {"cstr", std::string_view("view")}, "cstr|view"},
      {"%d", {uint32_t(4000000000u)}, "4000000000"},
      {"%d", {uint64_t(18446744073709551615ull)}, "18446744073709551615"},
      {"%d%", {1}, "1"},
      {"%A %d", {1, 2}, " 2"},
      {"%d/%d", {llWarning, uint8_t(200)}, "4/200"},
  };
  for (const tFormatCase& c : cases) EXPECT_EQ(format(c.fmt, c.args), c.expected) << c.fmt;
}

// The number after the colon varies with the argument's type. The position counts from 1 and
// points at the directive letter: in ab%d the d is character 4.
TEST(Format, TypeErrors) {
  struct tCase {
    const char* fmt;
    tFormatArg arg;
    const char* message;
  };
  const tCase cases[] = {
      {"ab%d", true, "Invalid type for %d:1 at pos 4 on fmt: ab%d"},
      {"%d", "x", "Invalid type for %d:6 at pos 2 on fmt: %d"},
      {"%b", 'c', "Invalid type for %d:2"},
      {"%,", "x", "Invalid type for %,:6"},
      {"%h", std::string("x"), "Invalid type for %h:11"},
      {"%h", uint64_t(1), "Invalid type for %h:17"},
      {"%s", int64_t(1), "Invalid type for %s:16"},
      {"%s", 1.5, "Invalid type for %s:3"},
  };
  for (const tCase& c : cases) {
    try {
      format(c.fmt, {c.arg});
      // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would return from the
      // test.
      ADD_FAILURE() << c.fmt << " did not raise";
    } catch (const tGeneralError& e) {
      EXPECT_EQ(e.message, c.message);
      EXPECT_EQ(logHistory().back().message, c.message) << "raised through raiseError, so logged";
      EXPECT_EQ(logHistory().back().level, llError);
    }
  }
}

TEST(Format, FloatTypeErrorIsTheBaseClassAndNotLogged) {
  const size_t before = logHistory().size();
  try {
    format("%f", {"text"});
    FAIL() << "no raise";
  } catch (const tGeneralError&) {
    // The derived class has to be caught first, since the Exception handler would also accept it
    // and hide the difference.
    FAIL() << "must be the base class";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message, "Invalid type for %f:6");
    EXPECT_EQ(e.className(), "Exception");
  }
  EXPECT_EQ(logHistory().size(), before);
}

TEST(Format, DotNeedsADigit) {
  // The dot is followed by a known directive, by the end of the string and by an unknown letter.
  for (const char* fmt : {"%.f", "50%.", "%.x"})
    EXPECT_THROW(
        {
          try {
            format(fmt, {1.0});
          } catch (const tGeneralError& e) {
            EXPECT_EQ(e.message, "invalid formatting, decimal expected after \".\"");
            // Rethrown so that EXPECT_THROW still sees the exception after its message has been
            // checked.
            throw;
          }
        },
        tGeneralError)
        << fmt;
}

TEST(Format, NegativeBinaryIsAnError) {
  EXPECT_THROW(format("%b", {-1}), tGeneralError);
  EXPECT_THROW(intToBin(-1, 0, '0'), tGeneralError);
}

TEST(Numbers, Conversions) {
  EXPECT_EQ(intToStr(5, 3), "005");
  EXPECT_EQ(intToStr(-5, 0), "-5");
  EXPECT_EQ(intToStr(12345, 1), "12345");
  EXPECT_EQ(intToStr(7, 4, ' '), "   7");
  // INT64_MIN has no positive counterpart in 64 bits, so plainly negating it before printing would
  // overflow.
  EXPECT_EQ(intToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(intToStrGrouped(1234567), "1,234,567");
  EXPECT_EQ(intToStrGrouped(-1234), "-1,234");
  EXPECT_EQ(intToStrGrouped(123), "123");
  EXPECT_EQ(intToBin(5, 6, '.'), "...101");
  // Unlike the width of intToStr, the digit count here also cuts: four digits keep only the low
  // ABCD.
  EXPECT_EQ(intToHex(0x1234ABCD, 4), "ABCD");
  EXPECT_EQ(intToHex(0xAB, 6), "0000AB");
  EXPECT_EQ(strToInt("-2147483648"), -2147483648ll);
  EXPECT_EQ(strToInt("+17"), 17);
  // 2147483648 is one above the 32-bit maximum, while its negative is accepted above. Spaces and
  // hex prefixes are refused too.
  for (const char* bad : {"", "-", "12a", "2147483648", " 1", "0x10"}) {
    try {
      strToInt(bad);
      ADD_FAILURE() << bad;
    } catch (const tGeneralError& e) {
      EXPECT_EQ(e.message, std::string("Invalid integer \"") + bad + "\"");
    }
  }
}

TEST(Strings, Helpers) {
  EXPECT_EQ(lowerCase("AbC-Ä"), "abc-Ä");
  EXPECT_EQ(trim(" \t x y\t "), "x y");
  EXPECT_EQ(padRight("ab", '.', 4), "ab..");
  EXPECT_EQ(padRight("abcdef", '.', 4), "abcdef");
  std::string l = "x", r = "y";
  // Without a separator both outputs are cleared, so the old x and y must not survive.
  EXPECT_FALSE(splitAt("abc", '=', l, r));
  EXPECT_EQ(l + r, "");
  EXPECT_TRUE(splitAt("a=b=c", '=', l, r));
  EXPECT_EQ(l, "a");
  EXPECT_EQ(r, "b=c");
  EXPECT_TRUE(startsWith("Hello", "HE", true));
  EXPECT_FALSE(startsWith("Hello", "HE", false));
  EXPECT_FALSE(startsWith("He", "Hello", true));
  EXPECT_TRUE(endsWith("file.P96", ".p96", true));
  EXPECT_FALSE(endsWith("file.P96", ".p96", false));
}

TEST(Paths, Helpers) {
  EXPECT_EQ(joinPath("res", "font.fnt"), "res\\font.fnt");
  EXPECT_EQ(joinPath("res/", "x"), "res/x");
  EXPECT_EQ(joinPath("res\\", "x"), "res\\x");
  EXPECT_EQ(joinPath("", "x"), "x");
  EXPECT_EQ(joinPath("a", ""), "a");
  EXPECT_EQ(extractFileName("res\\sub/Title.P96"), "Title.P96");
  EXPECT_EQ(extractFileName("plain"), "plain");
  EXPECT_EQ(extractExtension("res\\Title.P96"), "P96");
  // A dot in a directory name does not start an extension.
  EXPECT_EQ(extractExtension("res.d/noext"), "");
  EXPECT_EQ(extractExtension("a.tar.gz"), "gz");
  EXPECT_EQ(removeExtension("res\\title.p96"), "res\\title");
  EXPECT_EQ(removeExtension("res.d/noext"), "res");
  EXPECT_EQ(removeExtension("none"), "none");
}

TEST(Dates, EncodeDecodeAndFormat) {
  EXPECT_EQ(encodeDate(1899, 12, 30), 0);
  EXPECT_EQ(encodeDate(1900, 1, 1), 2);
  EXPECT_EQ(encodeDate(2000, 3, 1) - encodeDate(2000, 2, 28), 2) << "2000 is a leap year";
  // One day is 1.0, so a time is a fraction that can be added to a date and split off again.
  const tDateTime t = encodeDate(2024, 3, 16) + encodeTime(14, 5, 9, 500);
  int32_t y, m, d, h, mi, s, ms;
  decodeDate(t, y, m, d);
  decodeTime(t, h, mi, s, ms);
  EXPECT_EQ(std::vector<int32_t>({y, m, d, h, mi, s, ms}), std::vector<int32_t>({2024, 3, 16, 14, 5, 9, 500}));
  EXPECT_EQ(formatDate(t, "-"), "2024-03-16");
  EXPECT_EQ(formatTime(t, ":"), "14:05:09");
  // Milliseconds are dropped, not rounded, or this would run over into the next day.
  EXPECT_EQ(formatTime(encodeTime(23, 59, 59, 999), ":"), "23:59:59");
  EXPECT_GT(now(), encodeDate(2020, 1, 1));
}

TEST(Memory, HeapReservationSize) {
  EXPECT_EQ(heapReservationMB(0), 1);
  EXPECT_EQ(heapReservationMB(524288 + 1048576 - 1), 1);
  // This is 5.5 MB and must give 5, not 6.
  EXPECT_EQ(heapReservationMB(524288 + 5 * 1048576), 5);
  // The cast comes before the shift because 16 << 30 does not fit a 32-bit int.
  EXPECT_EQ(heapReservationMB(uint64_t(16) << 30), 64);
}

TEST(Memory, ReserveHeapReports) {
  reserveHeap();
  const auto& h = logHistory();
  // With fewer than two entries the unsigned size() - 2 below would wrap around, so the test has
  // to stop here.
  ASSERT_GE(h.size(), 2u);
  EXPECT_TRUE(startsWith(h[h.size() - 2].message, "Allocating fixed heap with size "));
  EXPECT_TRUE(startsWith(h.back().message, " - sysRam:"));
}

TEST(Memory, AlignedBlocks) {
  // 3 and 24 are not powers of two, so rounding an address up with a bit mask would fail for them.
  for (uint32_t alignment : {1u, 2u, 4u, 8u, 16u, 3u, 24u, 64u}) {
    void* p = nullptr;
    getMemAligned(p, 100, alignment);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(uintptr_t(p) % alignment, 0u) << alignment;
    std::memset(p, 0xAB, 100);  // the whole size is usable (the sanitizer checks the bounds)
    freeMemAligned(p);
    EXPECT_EQ(p, nullptr);
  }
  for (uint32_t colour = 0; colour < 5; colour++) {
    void* p = nullptr;
    getMemPage(p, 5000, colour);
    // Each colour moves the start 1024 bytes further into a 4096-byte page and repeats after four,
    // so colour 4 is back at offset 0.
    EXPECT_EQ(uintptr_t(p) % 4096, (colour % 4) * 1024u);
    std::memset(p, 1, 5000);
    freeMemAligned(p);
  }
  void* none = nullptr;
  freeMemAligned(none);
  EXPECT_EQ(none, nullptr);
}

TEST(Numeric, Helpers) {
  EXPECT_EQ(max(1, 3), 3);
  EXPECT_EQ(max(-1, -3, -2), -1);
  EXPECT_EQ(sign(-0.5), -1);
  EXPECT_EQ(sign(0.0), 0);
  EXPECT_EQ(sign(2.0), 1);
  // Every ordered comparison with NaN is false, so it counts as neither positive nor negative.
  EXPECT_EQ(sign(std::nan("")), 0);
  EXPECT_FLOAT_EQ(lerpClamped(10, 20, 0.25f), 12.5f);
  EXPECT_FLOAT_EQ(lerpClamped(10, 20, -1), 10);
  EXPECT_FLOAT_EQ(lerpClamped(10, 20, 2), 20);
  int* object = new int(3);
  freeAndNil(object);
  EXPECT_EQ(object, nullptr);
}

TEST(Random, ByteGeneratorFollowsTheCounterRule) {
  // With a seeded counter the bytes repeat and are spread out.
  platform::seedRandom(7);
  resetRandomByte();
  std::vector<int> first;
  for (int i = 0; i < 16; i++) first.push_back(randomByte());
  platform::seedRandom(7);
  resetRandomByte();
  std::vector<int> second;
  for (int i = 0; i < 16; i++) second.push_back(randomByte());
  EXPECT_EQ(first, second);
  // Equal runs alone would also pass for a generator stuck on one value.
  std::set<int> distinct(first.begin(), first.end());
  EXPECT_GT(distinct.size(), 8u);
}

TEST(Random, RangesAndShape) {
  platform::seedRandom(11);
  std::vector<int> counts(10);
  for (int i = 0; i < 10000; i++) {
    const int32_t r = random(10);
    // Must be an ASSERT, because r indexes counts below.
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 10);
    counts[size_t(r)]++;
  }
  // About 1000 are expected per value with a standard deviation of 30, so 800 leaves a wide
  // margin.
  for (int c : counts) EXPECT_GT(c, 800);
  EXPECT_EQ(random(0), 0);
  EXPECT_EQ(random(-3), 0);
  double sum = 0;
  for (int i = 0; i < 5000; i++) {
    const float v = randomNormal();
    // Six bytes sum to 0..1530, and sum / 256 - 3 therefore runs from -3 to about 2.98.
    ASSERT_GE(v, -3.0f);
    ASSERT_LT(v, 3.0f);
    sum += v;
  }
  EXPECT_NEAR(sum / 5000, 0.0, 0.15) << "six bytes of mean 127.5 give a mean near 0";
}

TEST(Random, ANormalDrawIsSixByteDrawsAndTheByteSequenceGoesOnFromThem) {
  std::vector<float> normals, bytes;
  platform::seedRandom(5);
  resetRandomByte();
  for (int i = 0; i < 2000; i++) {
    // The single byte drawn after each normal would differ if randomNormal took more or fewer than
    // six bytes.
    normals.push_back(randomNormal());
    normals.push_back(float(randomByte()));
  }
  platform::seedRandom(5);
  resetRandomByte();
  for (int i = 0; i < 2000; i++) {
    int32_t sum = 0;
    for (int j = 0; j < 6; j++) sum += randomByte();
    bytes.push_back(float(sum) / 256.0f - 3.0f);
    bytes.push_back(float(randomByte()));
  }
  // Exact comparison works because small whole numbers divided by 256 have no rounding error in a
  // float.
  EXPECT_EQ(normals, bytes);
}

}  // namespace
}  // namespace dustup
