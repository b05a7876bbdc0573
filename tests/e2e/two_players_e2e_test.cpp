// Two players at one keyboard, run whole and headless: a battle of both key sets held at once,
// its round and match won and the result shown, the same run recorded and played again, the
// question before Escape leaves a match; and the key tables (F1, the manual page, the README)
// against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/picture_text.h"
#include "e2e/run_program.h"

namespace dustup::e2e {
namespace {

const std::string kSeeded = kHeadless + " --seed 3 " + kFixedFrames;
constexpr uint32_t kWhite = 0xFFFFFF, kHeading = 0xFFFF80, kRed = 0xFF6048, kBlue = 0x60B0FF, kQuiet = 0xC8C8D2;

// 2 at the title chooses two players; the battle starts 61 frames later. Both players fly and aim
// at once (the arrows and W A S D), both fire on frame 150 (Space and Left Ctrl), player 2 steps
// the weapon (Q) and both change tank (N, R); then lava from the mouse burns the blue team.
const std::string kTwoPlayers =
    "20 tap 2\n"
    "100 down Up\n100 down W\n100 down Right\n100 down D\n"
    "130 up Up\n130 up W\n130 up Right\n130 up D\n"
    "150 down Space\n150 down LeftCtrl\n151 up Space\n151 up LeftCtrl\n"
    "160 tap Q\n170 tap N\n170 tap R\n"
    "200 mouse 88 200\n201 down 3\n290 up 3\n291 mouse 131 201\n292 down 3\n380 up 3\n"
    "381 mouse 49 199\n382 down 3\n470 up 3\n";

class TwoPlayers : public GameFontTest {
 protected:
  static std::string summaryOf(const tRun& run) { return readText(run.dir / "summary.txt"); }
};

const tRect kWhole{0, 0, kScreenW, kScreenH};

TEST_F(TwoPlayers, BothKeySetsAtOnceWinTheRoundAndTheMatchAndTheResultLeadsToTheTitle) {
  const tRun run = runGame("two_players", kSeeded + " --match 1 --frames 1501 --shots shots --every 10 --summary summary.txt",
                           kTwoPlayers + "1400 tap Space\n");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  EXPECT_EQ(failureSigns(run), "") << failureReport(run);
  // Both panels name their players; both driven tanks have their marker's colour.
  const tPicture battle = run.shot(180);
  EXPECT_EQ(texts(battle, tRect{160, 0, 160, 40}, "Player 1 Red", kRed), 1);
  EXPECT_EQ(texts(battle, tRect{32, 0, 128, 40}, "Player 2 Blue", kBlue), 1);
  // The match of one round is won by the red team, player 1; then the result stays until a key.
  int32_t firstResult = -1, lastResult = -1;
  for (int32_t frame = 400; frame <= 1500; frame += 10) {
    if (texts(run.shot(frame), kWhole, "Match over", kHeading) != 1) continue;
    if (firstResult < 0) firstResult = frame;
    lastResult = frame;
  }
  ASSERT_GT(firstResult, 0) << "the result screen";
  EXPECT_EQ(lastResult, 1390) << "it stays until the key, seen in frame 1400";
  const tPicture result = run.shot(firstResult);
  EXPECT_EQ(texts(result, kWhole, "Player 1 1 : 0 Player 2", kWhite), 1);
  EXPECT_EQ(texts(result, kWhole, "Press a key", kQuiet), 1);
  // The key leads back to the title: a demonstration again, and its choice of players.
  EXPECT_EQ(run.count("Initializing tank at position"), 18);
  EXPECT_EQ(texts(run.shot(1500), tRect{0, 200, 320, 20}, "1  one player    2  two players    F1  keys", kQuiet), 1);
  // The run's stored result: the picture and the terrain after the last frame.
  EXPECT_EQ(summaryOf(run), "canvas 9E181E37D7824136\nterrain 55D4F329C452215B\n");
}

TEST_F(TwoPlayers, ARecordedTwoPlayerBattlePlaysBackToTheSamePicture) {
  const tRun recorded = runGame("two_record", kSeeded + " --match 1 --frames 700 --record two.dtr --summary summary.txt",
                                kTwoPlayers);
  ASSERT_EQ(recorded.exitCode, 0) << recorded.console;
  const tRun played = runGame("two_replay", kHeadless + " --replay '" + (recorded.dir / "two.dtr").string() +
                                                "' --summary summary.txt");
  ASSERT_EQ(played.exitCode, 0) << played.console;
  EXPECT_EQ(summaryOf(played), summaryOf(recorded));
  EXPECT_EQ(played.count("Initializing tank at position"), recorded.count("Initializing tank at position"));
}

TEST_F(TwoPlayers, EscapeAsksBeforeLeavingTheMatchAndAtTheTitleQuits) {
  const tRun run = runGame("two_escape", kSeeded + " --frames 2000 --shots shots --every 5",
                           "20 tap 2\n150 tap Escape\n170 tap Escape\n190 tap Escape\n200 tap Y\n300 tap F1\n310 tap Escape\n"
      "330 tap Escape\n");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  const tRect middle{60, 100, 200, 30};
  const tPicture asked = run.shot(155), again = run.shot(175), leaving = run.shot(195);
  EXPECT_EQ(texts(asked, middle, "Leave the match? Y / N", kWhite), 1);
  EXPECT_TRUE(asked.pixels == run.shot(165).pixels) << "nothing moves while it asks";
  EXPECT_EQ(texts(again, middle, "Leave the match? Y / N", kWhite), 0) << "Escape again stays";
  EXPECT_FALSE(again.pixels == run.shot(185).pixels) << "the battle goes on";
  EXPECT_EQ(texts(leaving, middle, "Leave the match? Y / N", kWhite), 1);
  // Y: the title, with a demonstration of its own. Escape there closes the key table first; then
  // it ends the program at once.
  EXPECT_EQ(run.count("Initializing tank at position"), 18);
  EXPECT_EQ(texts(run.shot(305), kWhole, "Any key to go back", kWhite), 1);
  EXPECT_EQ(texts(run.shot(320), tRect{0, 200, 320, 20}, "1  one player    2  two players    F1  keys", kQuiet), 1);
  EXPECT_TRUE(fs::exists(run.dir / "shots" / "frame000330.png"));
  EXPECT_FALSE(fs::exists(run.dir / "shots" / "frame000335.png")) << "quit at frame 330";
}

// The settings file between runs: kept when the volume changes in play, read back by the next run
// (its volume display starts there), each entry it cannot use named in the log with its line;
// a config folder that cannot be made leaves the game running and saying so; --no-config reads
// and writes nothing.
TEST_F(TwoPlayers, SettingsAreKeptBetweenRunsAndADamagedOrUnwritableFileNeverStopsTheGame) {
  const tRun first = runGame("settings_first", kSeeded + " --frames 40", "10 tap Minus\n20 tap Minus\n");
  ASSERT_EQ(first.exitCode, 0) << first.console;
  const fs::path file = first.dir / "config" / "dustup" / "dustup.ini";
  const std::string kept = readText(file);
  EXPECT_NE(kept.find("volume=6\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("[player2]\nfire=LeftCtrl\n"), std::string::npos) << kept;

  // The next run reads it: one more step down shows 5 of 8. A damaged line and an unknown key are
  // named with their lines; a changed key of player 2 drives its panel's tank.
  std::string text = kept;
  text.replace(text.find("match=3"), 7, "match=many");
  text += "colour=blue\n";
  const std::string config = "XDG_CONFIG_HOME='" + (first.dir / "config").string() + "'";
  std::ofstream(file) << text;
  const tRun second = runGame("settings_second", kSeeded + " --frames 40 --shots shots --every 35", "30 tap Minus\n", config);
  ASSERT_EQ(second.exitCode, 0) << second.console;
  EXPECT_EQ(texts(second.shot(35), kWhole, "Volume 5/8", kWhite), 1);
  const std::string where = "Settings " + file.string() + ", ";
  const auto lineOf = [&](const std::string& entry) {
    return std::to_string(std::count(text.begin(), text.begin() + std::ptrdiff_t(text.find(entry)), '\n') + 1);
  };
  EXPECT_EQ(second.count(where + "line " + lineOf("match=many") +
                         ": \"many\" is not a value of match (1 to 99 rounds); the default stays"),
            1);
  const std::string lines = lineOf("colour=blue");
  EXPECT_EQ(second.count(where + "line " + lines + ": unknown key \"colour\" in [player2]; the default stays"), 1);

  // A config folder that cannot be made: a file stands where it would go.
  std::ofstream(second.dir / "blocked") << "not a folder";
  const tRun blocked = runGame("settings_blocked", kSeeded + " --frames 40", "10 tap Minus\n20 tap Minus\n",
                               "XDG_CONFIG_HOME='" + (second.dir / "blocked").string() + "'");
  ASSERT_EQ(blocked.exitCode, 0) << blocked.console;
  EXPECT_EQ(blocked.count("Could not save the settings to " + (second.dir / "blocked" / "dustup" / "dustup.ini").string() +
                          ": Not a directory"),
            1)
      << "said once, however often the volume changes";

  // The second run wrote the file back at its volume change: the usable entries, volume 5.
  const std::string rewritten = readText(file);
  EXPECT_NE(rewritten.find("volume=5\n"), std::string::npos);
  EXPECT_NE(rewritten.find("match=3\n"), std::string::npos);
  const tRun none = runGame("settings_none", kSeeded + " --frames 40 --no-config", "10 tap Minus\n", config);
  ASSERT_EQ(none.exitCode, 0) << none.console;
  EXPECT_EQ(readText(file), rewritten) << "--no-config writes nothing";

  // A settings file named on the command line that cannot be read stops the start with one line.
  const tRun named = runGame("settings_named", kSeeded + " --frames 40 --config '" + first.dir.string() + "'");
  EXPECT_EQ(named.exitCode, 2);
  EXPECT_EQ(named.console, "Error: The settings file " + first.dir.string() + " cannot be read\n");
}

// The README's key table, row by row: action, player 1's key (or everyone's), player 2's, pad.
std::vector<std::vector<std::string>> readmeKeyRows() {
  std::istringstream in(readText(fs::path(DUSTUP_SOURCE_DIR) / "README.md"));
  std::vector<std::vector<std::string>> rows;
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "| action | player 1 | player 2 | pad |") {
      inTable = true;
      continue;
    }
    if (!inTable || line.starts_with("|---")) continue;
    if (!line.starts_with("|")) break;
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); i++) {
      if (line[i] != '|') {
        cell += line[i];
        continue;
      }
      const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
      cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
      cell.clear();
    }
    rows.push_back(cells);
  }
  return rows;
}

std::string roff(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// One table, three copies made from it or checked against it: F1's picture and the manual page
// are drawn from the game's bindings, the README is written by hand. Any of them that disagrees
// with the README fails here, naming the row.
TEST_F(TwoPlayers, TheKeyTableOfF1TheManualPageAndTheReadmeAgree) {
  const std::vector<std::vector<std::string>> rows = readmeKeyRows();
  ASSERT_EQ(rows.size(), 19u) << "the README's table: | action | player 1 | player 2 | pad |";
  const tRun run = runGame("key_tables", kSeeded + " --frames 41 --shots shots --every 40", "30 tap F1\n");
  ASSERT_EQ(run.exitCode, 0) << run.console;
  const tPicture help = run.shot(40);
  const std::string page = readText(fs::path(DUSTUP_BINARY_DIR) / "dustup.6");
  ASSERT_FALSE(page.empty());
  const int32_t columns[4] = {6, 150, 206, 262};
  // Each text is looked for with its pen within two pixels of its place (the area holds the
  // glyphs' height too).
  const auto near = [](int32_t x, int32_t y) { return tRect{x - 2, y - 2, 5 + 10, 5 + 10}; };
  EXPECT_EQ(texts(help, near(6, 6), "Keys", kHeading), 1);
  for (size_t i = 0; i < rows.size(); i++) {
    const std::vector<std::string>& row = rows[i];
    ASSERT_EQ(row.size(), 4u) << "README row " << i;
    const int32_t y = 6 + 10 * int32_t(i + 1);
    for (size_t c = 0; c < 4; c++) {
      if (row[c].empty()) continue;
      EXPECT_EQ(texts(help, near(columns[c], y), row[c], kWhite), 1)
          << "F1 line " << i + 1 << " column " << c << ": \"" << row[c] << "\"";
    }
    std::string keys = row[2].empty() ? "key: " + row[1] : "player 1: " + row[1] + "; player 2: " + row[2];
    if (!row[3].empty()) keys += "; pad: " + row[3];
    EXPECT_NE(page.find(".TP\n.B " + roff(row[0]) + "\n" + roff(keys) + "\n"), std::string::npos)
        << "the manual page's entry for \"" << row[0] << "\"";
  }
}

}  // namespace
}  // namespace dustup::e2e
