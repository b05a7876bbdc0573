/*
 * Checks the settings at two levels: the text form, which settingsText writes and parseSettings
 * reads, and the file on disk, which saveSettings and loadSettings handle. Reading reports trouble
 * through a list of problems handed in by the caller, so the tests look at both the returned
 * settings and that list. One test changes XDG_CONFIG_HOME for the whole process and has to put it
 * back before it ends.
 */
#include "game/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/debug.h"
#include "foundation/temp_dir.h"
#include "platform/pc/scan_codes.h"

namespace dustup {
namespace {

namespace fs = std::filesystem;

// Compares field by field, with the keys of each player first. A field added to tSettings has to
// be added here too, or the round trip would pass without checking it.
bool sameSettings(const tSettings& a, const tSettings& b) {
  for (size_t p = 0; p < a.keys.size(); p++)
    if (a.keys[p].keys != b.keys[p].keys) return false;
  return a.scale == b.scale && a.fullscreen == b.fullscreen && a.volume == b.volume && a.mute == b.mute &&
         a.matchLength == b.matchLength && a.players == b.players;
}

TEST(Settings, WrittenSettingsReadBackTheSameWithoutAProblem) {
  tSettings s;
  s.scale = 5;
  s.fullscreen = true;
  s.volume = 2;
  s.mute = true;
  s.matchLength = 7;
  s.players = 2;
  s.keys[0].keys[acFire] = kScanEnter;
  s.keys[1].keys[acLeft] = kExtended | kScanHome;
  s.keys[1].keys[acWeaponNext] = kScanLeftBracket;
  std::vector<std::string> problems;
  const tSettings back = parseSettings(settingsText(s), problems);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_TRUE(sameSettings(back, s));
  EXPECT_TRUE(sameSettings(parseSettings(settingsText(tSettings{}), problems), tSettings{}));
  EXPECT_TRUE(problems.empty());
}

TEST(Settings, EachDamagedOrUnknownEntryIsReportedWithItsLineAndKeepsTheDefault) {
  // The literals join into one text whose lines count from 1, with comments and section headers
  // included. A line inserted here shifts the numbers expected below.
  const std::string text =
      "# comment\n"
      "[game]\n"
      "players=3\n"         // line 3: out of range
      "match = 5\n"         // good, with blanks
      "[window]\n"
      "scale=big\n"         // line 6: not a number
      "fullscreen=perhaps\n"  // line 7
      "colour=blue\n"       // line 8: unknown key
      "[sound]\n"
      "volume=-1\n"         // line 10
      "mute\n"              // line 11: no '='
      "[player2]\n"
      "fire=Hyperspace\n"   // line 13: no such key
      "left=J\n"            // good
      "[extras]\n"
      "x=1\n";              // line 16: unknown section
  std::vector<std::string> problems;
  const tSettings s = parseSettings(text, problems);
  const std::vector<std::string> expected = {
      "line 3: \"3\" is not a value of players (1 or 2)",
      "line 6: \"big\" is not a value of scale (1 to 16)",
      "line 7: \"perhaps\" is not a value of fullscreen (yes or no)",
      "line 8: unknown key \"colour\" in [window]",
      "line 10: \"-1\" is not a value of volume (0 to 8)",
      "line 11: \"mute\" is not key=value",
      "line 13: \"Hyperspace\" is not a key name",
      "line 16: unknown section [extras]",
  };
  // Comparing whole lists also checks the order and catches a report about a good line.
  EXPECT_EQ(problems, expected);
  const tSettings d;
  EXPECT_EQ(s.players, d.players);
  EXPECT_EQ(s.matchLength, 5);
  EXPECT_EQ(s.scale, d.scale);
  EXPECT_EQ(s.volume, d.volume);
  // Sections count players from 1 and the array from 0, so [player2] lands in keys[1].
  EXPECT_EQ(s.keys[1].keys[acFire], d.keys[1].keys[acFire]);
  EXPECT_EQ(s.keys[1].keys[acLeft], kScanJ);
}

TEST(Settings, TheFileIsUnderTheConfigFolderAndAMissingOneGivesTheDefaults) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the string getenv returned; afterwards saved is only
  // tested for null.
  const std::string keep = saved ? saved : "";
  setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
  EXPECT_EQ(defaultSettingsFile(), "/somewhere/config/dustup/dustup.ini");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') {
    EXPECT_EQ(defaultSettingsFile(), std::string(home) + "/.config/dustup/dustup.ini");
  }
  if (saved) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  std::vector<std::string> problems;
  // Even with true passed, a missing file is no problem, unlike the unreadable one in the next
  // test.
  EXPECT_TRUE(sameSettings(loadSettings("/no/such/folder/dustup.ini", true, problems), tSettings{}));
  EXPECT_TRUE(problems.empty());
}

TEST(Settings, SavingMakesTheFolderAndAFolderThatCannotBeWrittenSaysWhy) {
  const testing::tTempDir scratch;
  const fs::path dir = scratch.path;
  tSettings s;
  s.volume = 3;
  std::string error;
  // The inner dustup folder does not exist yet, so the save succeeds only if it makes it.
  const std::string file = (dir / "dustup" / "dustup.ini").string();
  ASSERT_TRUE(saveSettings(file, s, error)) << error;
  std::vector<std::string> problems;
  EXPECT_EQ(loadSettings(file, false, problems).volume, 3);
  EXPECT_TRUE(problems.empty());

  // A config folder that cannot be made (a file stands in its place, which stops root too): the
  // reason comes back and nothing is written.
  std::ofstream(dir / "blocked") << "not a folder";
  EXPECT_FALSE(saveSettings((dir / "blocked" / "dustup" / "dustup.ini").string(), s, error));
  EXPECT_EQ(error, "Not a directory");
  // A folder is no settings file: named on the command line it stops the start; the usual file
  // only gives the defaults and says why.
  EXPECT_THROW(loadSettings((dir / "dustup").string(), true, problems), tUserError);
  EXPECT_EQ(loadSettings((dir / "dustup").string(), false, problems).volume, tSettings{}.volume);
  // The list was empty before the throwing call, so a count of 1 also shows that the call added
  // nothing.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("cannot be read; the defaults are used"), std::string::npos) << problems[0];
}

}  // namespace
}  // namespace dustup
