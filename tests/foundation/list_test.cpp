/*
 * Checks the list and map containers: the integer list's text form in both directions, the string
 * list as a window on an array, and the string map's lookups and key order. Parsing and formatting
 * are tied together by a round trip. The map holds plain pointers, so its tests compare addresses
 * and not values.
 */
#include "foundation/list.h"

#include <gtest/gtest.h>

namespace dustup {
namespace {

TEST(IntList, ParsesTheTextForm) {
  struct tCase {
    const char* text;
    tInt32s values;
  };
  // The parser is lenient in places: blanks are skipped, a comma may stand before the closing
  // bracket, and the opening bracket may be left out, as in "4,5]". The lowest 32-bit value has to
  // survive too.
  const tCase cases[] = {
      {"[1, 2,-3]", {1, 2, -3}}, {"[]", {}}, {"[7,]", {7}}, {"4,5]", {4, 5}}, {"[0,0,16,16]", {0, 0, 16, 16}},
      {"[-2147483648]", {-2147483648}},
  };
  for (const tCase& c : cases) {
    tIntList list;
    list.add(99);  // parsing starts from an empty list
    parseIntList(list, c.text);
    EXPECT_EQ(list.items, c.values) << c.text;
    EXPECT_EQ(list.count(), int32_t(c.values.size()));
  }
}

TEST(IntList, RejectsMalformedText) {
  struct tCase {
    const char* text;
    std::string message;
  };
  // The message depends on where parsing stops. A minus after a digit and an empty place between
  // commas spoil the whole string, and a character outside the format is named. "-" and
  // "99999999999" are made of permitted characters and fail only when converted to a 32-bit
  // number. A tab is not skipped as a blank is.
  const tCase cases[] = {
      {"[1,,2]", "Invalid tIntList string: [1,,2]"},
      {"[1-2]", "Invalid tIntList string: [1-2]"},
      {"[1]x", "Found characters after ]: [1]x"},
      {"[1", "String missing ]: [1"},
      {"[+1]", "Invalid character \"+\" in tIntList string: [+1]"},
      {"[1;2]", "Invalid character \";\" in tIntList string: [1;2]"},
      {"[1\t]", "Invalid character \"\t\" in tIntList string: [1\t]"},
      {"[-]", "Invalid integer \"-\""},
      {"[99999999999]", "Invalid integer \"99999999999\""},
  };
  for (const tCase& c : cases) {
    tIntList list;
    try {
      parseIntList(list, c.text);
      ADD_FAILURE() << c.text;
    } catch (const tGeneralError& e) {
      EXPECT_EQ(e.message, c.message);
    }
  }
}

TEST(IntList, TextFormCapsTheValues) {
  EXPECT_EQ(intListText({1, 2, 3}, 16), "[1,2,3]");
  EXPECT_EQ(intListText({}, 16), "[]");
  tInt32s twenty;
  for (int i = 0; i < 20; i++) twenty.push_back(i);
  // With 16 as the limit, the values 0 to 16 are written, seventeen of them, before "..." replaces
  // the last three.
  EXPECT_EQ(intListText(twenty, 16), "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,...]");
  tIntList back;
  parseIntList(back, intListText({-5, 0, 12}, 16));
  EXPECT_EQ(back.items, tInt32s({-5, 0, 12}));
}

TEST(StringList, WindowAccessAndGrowth) {
  tStringList list;
  list.fromArray({"a", "b", "c"});
  EXPECT_EQ(list.get(0), "a");
  // A negative index counts back from the end of the window: with three items, -1 is "c" and -3 is
  // "a".
  EXPECT_EQ(list.get(-1), "c");
  EXPECT_EQ(list.get(-3), "a");
  // The window now runs from 1 to 3, so it has two items and index 0 means "b". Adding is refused
  // while the window covers only part of the array.
  list.start = 1;  // a window that is not the whole array
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.get(0), "b");
  try {
    list.add("d");
    FAIL();
  } catch (const tGeneralError& e) {
    EXPECT_EQ(e.message, "Tried to append to a non-trival slice. (1, 3) length:2 ");
  }
  // The enumerator walks the whole array, not the window.
  std::string walked;
  tEnumerator e = list.getEnumerator();
  while (e.moveNext()) walked += e.current();
  EXPECT_EQ(walked, "abc");
  // Clearing also resets the window, otherwise the add below would be refused like the one above.
  list.clear();
  EXPECT_EQ(list.count(), 0);
  list.add("x");
  EXPECT_EQ(list.get(-1), "x");
}

TEST(StringMap, LookupsAndTexts) {
  // The map stores the addresses of these locals and does not own them, so they must outlive it.
  int a = 1, b = 2, c = 3;
  tStringMap<int> map;
  EXPECT_EQ(map.keysText(), "[]");
  map.set("a", &a);
  map.set("b", &b);
  map.set("a", &c);  // replaces, keeps the order
  // Each key is followed by a comma, the last one included.
  EXPECT_EQ(map.keysText(), "['a','b',]");
  EXPECT_EQ(map.get("a"), &c);
  EXPECT_TRUE(map.contains("b"));
  EXPECT_FALSE(map.contains("B")) << "keys are case-sensitive";
  EXPECT_EQ(map.getOrDefault("z", &a), &a);
  try {
    map.get("z");
    FAIL();
  } catch (const tValueError& e) {
    EXPECT_EQ(e.message, "Key not found \"z\"");
  }
  // The clone has its own table of keys and pointers but shares the values pointed to, so
  // replacing an entry in the original leaves it alone.
  auto copy = map.clone();
  map.set("b", &a);
  EXPECT_EQ(copy->get("b"), &b) << "the clone is independent";
  EXPECT_EQ(copy->keysText(), "['a','b',]");
}

}  // namespace
}  // namespace dustup
