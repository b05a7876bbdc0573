/*
 * Checks the command line from its words to the settings the game uses: parsing with defaults and
 * range ends, the exact texts of user errors, the help, version and manual page built from the
 * option table, and the choice of music files. Parsing either returns a filled tOptions or throws
 * a tUserError, so the error tests fail when nothing is thrown. The song tests also depend on the
 * working folder and on environment variables, which they change and put back.
 */
#include "game/options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/debug.h"
#include "foundation/temp_dir.h"
#include "game/hud.h"  // kVersionText

namespace dustup {
namespace {

TEST(Options, ParsesEveryDeclaredOption) {
  // Values come both as the next word and after an equals sign, since both forms must reach the
  // same fields.
  const tOptions o = parseOptions({"--log", "x.log", "--seed=42", "--fixed-dt", "0.02", "--frames", "10",
                                   "--headless", "--input", "keys.txt", "--screenshot", "s.png", "--shots", "dir",
                                   "--summary", "sum.txt", "--every", "3", "--scale=2", "--fullscreen", "--uncapped", "--HELP",
                                   "--classic", "--volume", "5", "--mute"});
  EXPECT_EQ(o.logFile, "x.log");
  // A flag of its own tells a given seed from none, because 0 is a valid seed and no value is left
  // to mean "not given".
  EXPECT_TRUE(o.seeded);
  EXPECT_EQ(o.seed, 42u);
  EXPECT_FLOAT_EQ(o.fixedDt, 0.02f);
  EXPECT_EQ(o.frames, 10);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.inputScript, "keys.txt");
  EXPECT_EQ(o.screenshot, "s.png");
  EXPECT_EQ(o.shotsDir, "dir");
  EXPECT_EQ(o.summary, "sum.txt");
  EXPECT_EQ(o.every, 3);
  EXPECT_EQ(o.scale, 2);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_TRUE(o.uncapped);
  EXPECT_TRUE(o.help) << "option names ignore case";
  EXPECT_TRUE(o.classic);
  EXPECT_EQ(o.volume, 5);
  EXPECT_TRUE(o.mute);
  const tOptions defaults = parseOptions({});
  EXPECT_FALSE(defaults.seeded);
  // The default lies outside the accepted range of 0 to 1000000000, so it cannot be confused with
  // a count from the command line, where 0 is allowed.
  EXPECT_EQ(defaults.frames, -1);
  EXPECT_EQ(defaults.scale, 3);
  // Zero cannot be typed either, as the lowest accepted step is 0.001; the frame loop takes it as
  // the sign to measure time.
  EXPECT_EQ(defaults.fixedDt, 0);
  EXPECT_FALSE(defaults.classic);
  EXPECT_EQ(defaults.volume, 8);
  EXPECT_FALSE(defaults.mute);
  EXPECT_EQ(parseOptions({"--frames", "1", "--log"}).logFile, "") << "a trailing --log is ignored";
  // The ends of every range are taken.
  const tOptions low = parseOptions({"--fixed-dt", "0.001", "--frames", "0", "--every", "1", "--scale", "1", "--seed", "0"});
  EXPECT_FLOAT_EQ(low.fixedDt, 0.001f);
  EXPECT_EQ(low.frames, 0);
  EXPECT_EQ(low.every, 1);
  EXPECT_EQ(low.scale, 1);
  const tOptions high = parseOptions({"--fixed-dt", "0.1", "--frames", "1000000000", "--every", "1000000000",
                                      "--scale", "16", "--seed", "18446744073709551615"});
  EXPECT_FLOAT_EQ(high.fixedDt, 0.1f);
  EXPECT_EQ(high.frames, 1000000000);
  EXPECT_EQ(high.every, 1000000000);
  EXPECT_EQ(high.scale, 16);
  // The largest 64-bit value, 2^64 - 1, so the seed must be parsed as unsigned over its full
  // width.
  EXPECT_EQ(high.seed, 18446744073709551615u);
}

// --host takes a port when one follows, and none when the next word is an option or nothing.
TEST(Options, TheNetworkOptions) {
  // The second case shows that a bare --host leaves the following option alone: the port stays 0
  // and --frames still gets its 5. Port 0 can only mean that none was given, because typing 0 is
  // refused below.
  const struct {
    std::vector<std::string> args;
    bool host;
    uint16_t port;
    int64_t frames;
  } cases[] = {
      {{"--host"}, true, 0, -1},
      {{"--host", "--frames", "5"}, true, 0, 5},
      {{"--host", "7000", "--frames", "5"}, true, 7000, 5},
      {{"--host=65535"}, true, 65535, -1},
      {{"--frames", "5"}, false, 0, 5},
  };
  for (const auto& c : cases) {
    const tOptions o = parseOptions(c.args);
    EXPECT_EQ(o.host, c.host) << c.args[0];
    EXPECT_EQ(o.port, c.port) << c.args[0];
    EXPECT_EQ(o.frames, c.frames) << c.args[0];
  }
  const tOptions guest = parseOptions({"--join", "example.org:7000", "--name", "Ann B.", "--plant-seed", "9"});
  EXPECT_EQ(guest.join, "example.org:7000");
  EXPECT_EQ(guest.playerName, "Ann B.");
  EXPECT_EQ(guest.plantedSeed, 9);
  // Seed 0 or above can be planted, so a negative value marks that none was asked for.
  EXPECT_EQ(parseOptions({}).plantedSeed, -1);
  // The bad values sit just outside the limits: port 0 is below 1, and "seventeen letters" has 17
  // characters where 16 are allowed. An empty name is a value that was given and refused, while
  // --join without a word after it has no value at all and gets the other kind of message.
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--host", "0"}, "--host needs a whole number from 1 to 65535, got \"0\""},
           {{"--host=70000"}, "--host needs a whole number from 1 to 65535, got \"70000\""},
           {{"--name", ""}, "--name needs 1 to 16 printable characters, got \"\""},
           {{"--name", "seventeen letters"}, "--name needs 1 to 16 printable characters, got \"seventeen letters\""},
           {{"--join"}, "--join needs HOST[:PORT]"},
       }) {
    try {
      parseOptions(args);
      // Reached only when parsing did not throw, which would otherwise let the case pass
      // unnoticed.
      ADD_FAILURE() << args[0];
    } catch (const tUserError& e) {
      EXPECT_EQ(e.message, message);
    }
  }
}

TEST(Options, BadOptionsAreUserErrors) {
  struct tCase {
    std::vector<std::string> args;
    const char* message;
  };
  // Messages are compared whole, quoted input included, so a change of wording must be made here
  // too. The big numbers are one past a type's range: 2^64 for the seed, 2^63 for the frames and
  // 2^32 for --every, which would wrap to 0 in 32 bits. A value such as "2x" must be refused whole
  // and not read as 2, and "nan" must not slip through a range test that compares false. A word
  // beginning with a hyphen still counts as the value of --seed.
  const tCase cases[] = {
      {{"--bogus"}, "Unknown option \"--bogus\"; --help lists the options"},
      {{"game.log"}, "Unknown option \"game.log\"; --help lists the options"},
      {{"--seed"}, "--seed needs N"},
      {{"--seed", "-1"}, "--seed needs a whole number, got \"-1\""},
      {{"--seed", "18446744073709551616"}, "--seed needs a whole number, got \"18446744073709551616\""},
      {{"--fixed-dt", "0"}, "--fixed-dt needs a number of seconds from 0.001 to 0.1, got \"0\""},
      {{"--fixed-dt", "fast"}, "--fixed-dt needs a number of seconds from 0.001 to 0.1, got \"fast\""},
      {{"--fixed-dt", "1e-300"}, "--fixed-dt needs a number of seconds from 0.001 to 0.1, got \"1e-300\""},
      {{"--fixed-dt", "0.5"}, "--fixed-dt needs a number of seconds from 0.001 to 0.1, got \"0.5\""},
      {{"--fixed-dt", "nan"}, "--fixed-dt needs a number of seconds from 0.001 to 0.1, got \"nan\""},
      {{"--frames", "-2"}, "--frames needs a whole number from 0 to 1000000000, got \"-2\""},
      {{"--frames", "9223372036854775808"}, "--frames needs a whole number from 0 to 1000000000, got \"9223372036854775808\""},
      {{"--every", "0"}, "--every needs a whole number from 1 to 1000000000, got \"0\""},
      {{"--every", "4294967296"}, "--every needs a whole number from 1 to 1000000000, got \"4294967296\""},
      {{"--scale", "2x"}, "--scale needs a whole number from 1 to 16, got \"2x\""},
      {{"--scale", "6710887"}, "--scale needs a whole number from 1 to 16, got \"6710887\""},
      {{"--scale", "17"}, "--scale needs a whole number from 1 to 16, got \"17\""},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--volume", "9"}, "--volume needs a whole number from 0 to 8, got \"9\""},
      {{"--volume", "-1"}, "--volume needs a whole number from 0 to 8, got \"-1\""},
  };
  for (const tCase& c : cases) {
    try {
      parseOptions(c.args);
      ADD_FAILURE() << c.args[0];
    } catch (const tUserError& e) {
      EXPECT_EQ(e.message, c.message);
    }
  }
}

TEST(Options, HelpListsTheWholeTable) {
  const std::string help = optionsHelp();
  // The two spaces before and the one after make this match a table entry's complete name, not a
  // mention inside another option's description.
  for (const char* name : {"--log", "--seed", "--fixed-dt", "--frames", "--headless", "--input", "--screenshot",
                           "--shots", "--sound-out", "--sound-pulls", "--summary", "--every", "--scale", "--fullscreen", "--uncapped", "--music", "--classic",
                           "--volume", "--mute", "--record", "--replay", "--host", "--join", "--name", "--plant-seed",
                           "--verbose", "--version", "--help", "--players", "--match", "--config", "--no-config"})
    EXPECT_NE(help.find(std::string("  ") + name + " "), std::string::npos) << name;
  // The list above holds the same 32 names, so a new option fails here until it is added to both.
  EXPECT_EQ(optionTable().size(), 32u);
}

TEST(Options, VersionAndManualPage) {
  const std::string version = versionText("SDL 9.8.7");
  // A reverse search limited to position 0 succeeds only if the text starts with this.
  EXPECT_EQ(version.rfind(std::string("Dustup ") + kVersionText + "\nbuilt with ", 0), 0u) << version;
  EXPECT_NE(version.find("\nSDL 9.8.7\n"), std::string::npos) << version;
  // Every option of the help appears in the page as a tagged paragraph, hyphens escaped.
  const std::string page = manPage();
  for (const tOptionSpec& option : optionTable()) {
    std::string name;
    // Turns "--log" into "\-\-log", the form in which the page writes its hyphens.
    for (const char* c = option.name; *c; c++) name += *c == '-' ? std::string("\\-") : std::string(1, *c);
    EXPECT_NE(page.find(".TP\n.B " + name), std::string::npos) << option.name;
  }
  EXPECT_EQ(page.rfind(".TH DUSTUP 6 ", 0), 0u);
  // The exit statuses, each a tagged paragraph of its section, in the table's order.
  size_t at = page.find(".SH EXIT STATUS\n");
  ASSERT_NE(at, std::string::npos);
  for (const char* status : {"0", "1", "2", "3", "255", "200, 207, 215, 216"}) {
    // Each search begins where the last one matched, which is what enforces the order. The closing
    // line break keeps "2" from matching the entries for 255 or 200.
    at = page.find(std::string(".TP\n.B ") + status + "\n", at);
    EXPECT_NE(at, std::string::npos) << status;
  }
  EXPECT_EQ(exitStatusTable().size(), 6u);
}

TEST(Options, MusicFile) {
  EXPECT_EQ(musicFile(parseOptions({})), "res\\dance1.a96");
  EXPECT_EQ(musicFile(parseOptions({"--music", "/songs/a.xm"})), "/songs/a.xm");
  // The battles have a track of their own, unless the player chose one for the whole run.
  EXPECT_EQ(battleMusicFile(parseOptions({})), "res\\battle1.a96");
  EXPECT_EQ(battleMusicFile(parseOptions({"--music", "/songs/a.xm"})), "/songs/a.xm");
  // Without a launcher's start folder, a relative name is the working folder's.
  if (std::getenv("DUSTUP_START_DIR") == nullptr) {
    EXPECT_EQ(musicFile(parseOptions({"--music=songs/a.XM"})), "songs/a.XM");
  }
}

// A res/ folder that has only some of the songs: the rendering wins when it is there, the module
// stands in when only it is, and with neither the rendering's name is kept (its loading then
// names the file that is missing).
TEST(Options, GameSongIsTheRenderingUnlessOnlyTheModuleIsThere) {
  struct tCase {
    std::vector<std::string> files;
    std::string dance, battle;
  };
  // The two songs are decided independently: in the third case the dance is a rendering while the
  // battle falls back to its module.
  const std::vector<tCase> cases = {
      {{"dance1.a96", "dance1.x96", "battle1.a96", "battle1.x96"}, "res\\dance1.a96", "res\\battle1.a96"},
      {{"dance1.x96", "battle1.x96"}, "res\\dance1.x96", "res\\battle1.x96"},
      {{"dance1.a96", "battle1.x96"}, "res\\dance1.a96", "res\\battle1.x96"},
      {{"dance1.x96"}, "res\\dance1.x96", "res\\battle1.a96"},
      {{}, "res\\dance1.a96", "res\\battle1.a96"},
  };
  const std::filesystem::path home = std::filesystem::current_path();
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  // Copied because the pointer from getenv may no longer hold the old text once setenv has
  // replaced it.
  const std::string keptDataDirs = dataDirs ? dataDirs : "";
  for (const tCase& c : cases) {
    // A fresh folder for each case, so that songs written for an earlier one cannot be found.
    testing::tTempDir dir;
    std::filesystem::create_directories(dir.path / "res");
    for (const std::string& name : c.files) dir.write("res/" + name, "song");
    // Only this folder: no installed copy of the game's data may answer instead.
    ::setenv("XDG_DATA_DIRS", dir.path.c_str(), 1);
    std::filesystem::current_path(dir.path);
    EXPECT_EQ(musicFile(parseOptions({})), c.dance) << c.files.size();
    EXPECT_EQ(battleMusicFile(parseOptions({})), c.battle) << c.files.size();
    // A song the player names is played whatever the folder holds.
    EXPECT_EQ(battleMusicFile(parseOptions({"--music", "/songs/a.xm"})), "/songs/a.xm");
    // Done before dir goes out of scope, so the process does not stay in a temporary folder.
    std::filesystem::current_path(home);
  }
  // The pointer still tells a variable that was set, even to nothing, from one that was absent,
  // which must be removed again.
  if (dataDirs) ::setenv("XDG_DATA_DIRS", keptDataDirs.c_str(), 1);
  else ::unsetenv("XDG_DATA_DIRS");
}

}  // namespace
}  // namespace dustup
