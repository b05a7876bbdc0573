/*
 * Checks how raw bytes are split into line views, and how key lines are read from and written to
 * INI text. A tTextFile holds both the bytes and the views into them, so the views depend on that
 * object. The INI reader moves forward through its lines, which makes the order of reads in these
 * tests matter. The writer's output is compared as exact text and then fed to the reader.
 */
#include <gtest/gtest.h>

#include "foundation/debug.h"
#include "foundation/ini.h"
#include "foundation/temp_dir.h"
#include "foundation/text_file.h"

namespace dustup {
namespace {

using testing::tTempDir;

std::vector<std::string> linesOf(const tTextFile& f) {
  std::vector<std::string> out;
  for (const tFastString& l : f.lines) out.push_back(l.toString());
  return out;
}

TEST(TextFile, LineEnds) {
  struct tCase {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // A carriage return with a line feed counts as one line end, and either one alone counts too. So
  // "a\r\n\rb" has an empty line in the middle, while a line end at the very end opens no further
  // line. Ctrl-Z stops the splitting.
  const tCase cases[] = {
      {"a\r\n\rb", {"a", "", "b"}},
      {"one\ntwo\n", {"one", "two"}},
      {"x\r\ry", {"x", "", "y"}},
      {"\n", {""}},
      {"tab\there\n\nend", {"tab\there", "", "end"}},
      {"stop\x1Ahidden\nmore", {"stop"}},
      {"\x1A", {}},
  };
  tTempDir dir;
  for (const tCase& c : cases) {
    dir.write("t.txt", c.bytes);
    tTextFile f;
    loadTextFile(dir.file("t.txt"), f);
    EXPECT_EQ(linesOf(f), c.lines);
    EXPECT_EQ(f.bytes.size(), c.bytes.size()) << "every byte is loaded, also after a Ctrl-Z";
    EXPECT_FALSE(f.tooLong);
  }
}

TEST(TextFile, ViewsPointIntoTheBytes) {
  tTextFile f;
  // The byte vector passed in is a temporary, so the views can stay valid because f holds the
  // bytes itself.
  splitTextLines(tBytes{'h', 'i', '\n', 'x'}, f);
  ASSERT_EQ(f.lines.size(), 2u);
  EXPECT_EQ(f.lines[0].text, reinterpret_cast<const char*>(f.bytes.data()));
  EXPECT_EQ(f.lines[0].head[0], 'h');
  EXPECT_EQ(f.lines[0].head[1], 'i');
  EXPECT_EQ(f.lines[1].head[1], 0) << "0 where the line is shorter";
}

TEST(TextFile, EmptyNamesFilesAndTooLongLines) {
  tTempDir dir;
  tTextFile f;
  loadTextFile("", f);
  EXPECT_TRUE(f.lines.empty());
  dir.write("empty.txt", "");
  loadTextFile(dir.file("empty.txt"), f);
  EXPECT_TRUE(f.lines.empty());
  EXPECT_TRUE(f.bytes.empty());
  // At 65536 characters the line is one over the limit. The whole file is then dropped, including
  // the good line "short".
  dir.write("long.txt", "short\n" + std::string(65536, 'x') + "\n");
  loadTextFile(dir.file("long.txt"), f);
  EXPECT_TRUE(f.tooLong);
  EXPECT_TRUE(f.lines.empty());
  EXPECT_TRUE(f.bytes.empty());
  // f is reused after the failed load, so this also checks that tooLong is cleared.
  dir.write("max.txt", std::string(65535, 'y'));
  loadTextFile(dir.file("max.txt"), f);
  EXPECT_FALSE(f.tooLong);
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_EQ(f.lines[0].length, 65535);
  EXPECT_THROW(loadTextFile(dir.file("none.txt"), f), tFileNotFoundError);
  const std::string big(70000, 'z');
  try {
    tFastString view(big.data(), big.size());
    FAIL();
  } catch (const tGeneralError& e) {
    EXPECT_EQ(e.message, "tFastString limit is 65535 characters, got 70000.");
  }
}

const char* kSprite =
    "# a sprite\n"
    "[sprite]\n"
    "   \n"
    "Tag =  \"tank\" \n"
    "Rect=[0, 0,16,16]\n"
    "border=[1,1,1,1]\n"
    "Quote=\"\n";

TEST(IniReader, ReadsKeysForwardIgnoringCase) {
  tIniReader r = tIniReader::fromText(kSprite);
  EXPECT_EQ(r.readString("tag"), "tank");
  EXPECT_EQ(r.section, "sprite");
  const auto rect = r.readRect("RECT");
  EXPECT_EQ(tInt32s(rect.begin(), rect.end()), tInt32s({0, 0, 16, 16}));
  // Peeking does not consume the line: the next read still finds the border key.
  EXPECT_EQ(lowerCase(r.peekKey()), "border");
  EXPECT_EQ(r.readIntList("Border"), tInt32s({1, 1, 1, 1}));
  try {
    r.readString("quote");
    FAIL();
  } catch (const tGeneralError& e) {
    EXPECT_EQ(e.message, "Invalid string format");
  }
  // The malformed line was consumed although reading it raised, so the reader is at its end.
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(r.peekLine(), "");
  EXPECT_EQ(r.peekKey(), "");
  EXPECT_EQ(r.nextKeyLine(), "");
}

TEST(IniReader, AKeyBehindThePositionIsMissing) {
  tIniReader r = tIniReader::fromText(kSprite);
  // Searching for "rect" passes the Tag line, and the search for "tag" does not go back to the
  // start.
  r.readValue("rect");
  try {
    r.readValue("tag");
    FAIL();
  } catch (const tGeneralError& e) {
    EXPECT_EQ(e.message, "INI file missing key \"tag\".");
  }
}

TEST(IniWriter, WritesWhatTheReaderReads) {
  tMemoryStream out;
  tIniWriter w(out);
  w.writeString("Tag", "heli");
  w.writeRect("Rect", {16, 32, 16, 16});
  // Of the 20 values the writer prints 17, 0 to 16, and puts "..." for the rest.
  tInt32s many;
  for (int i = 0; i < 20; i++) many.push_back(i);
  w.writeIntList("Many", many);
  const tBytes bytes = out.bytes();
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text, "Tag=\"heli\"\r\nRect=[16,32,16,16]\r\nMany=[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,...]\r\n");
  tIniReader r = tIniReader::fromText(text);
  EXPECT_EQ(r.readString("tag"), "heli");
  EXPECT_EQ(r.readRect("rect")[1], 32);
  EXPECT_THROW(r.readIntList("many"), tGeneralError) << "the elided list is not a valid list";
}

}  // namespace
}  // namespace dustup
