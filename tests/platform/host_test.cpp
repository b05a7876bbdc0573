/*
 * Checks the services taken from the host system: DOS-style file names and error codes, atomic
 * writing, wildcard searches, console text, clock, random numbers, system facts, exit handlers and
 * the command line. File tests build a temporary folder, act through the service and then compare
 * its answer with what lies on disk. Steps that limit or end the process run in a child, so the
 * other tests go on unharmed. The console sink and the working directory belong to the whole
 * process, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/temp_dir.h"
#include "peak_memory.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/sysinfo.h"

namespace dustup::platform {
namespace {

using dustup::testing::tTempDir;

TEST(DosNames, BackslashesAndCaseInsensitiveComponents) {
  tTempDir dir;
  dir.write("Res/Title.P96", "img");
  const std::string root = dir.path.string();
  EXPECT_EQ(hostPath(root + "\\res\\title.p96"), root + "/Res/Title.P96");
  // A doubled separator counts as one, and folders as well as the file take the spelling found on
  // disk.
  EXPECT_EQ(hostPath(root + "/RES//TITLE.p96"), root + "/Res/Title.P96");
  EXPECT_EQ(hostPath(root + "\\res\\New.txt"), root + "/Res/New.txt") << "a new name keeps its spelling";
  int32_t error = -1;
  const int32_t fd = fileOpen(root + "\\RES\\title.P96", omRead, error);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(error, deNone);
  char buffer[8] = {};
  // Eight bytes are asked for and three exist: the short count marks the end of the file, and the
  // zeroed buffer ends the string.
  EXPECT_EQ(fileRead(fd, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer), "img");
  EXPECT_EQ(fileLength(fd), 3);
  fileClose(fd);
}

TEST(DosFiles, ErrorCodes) {
  tTempDir dir;
  dir.write("present.txt", "x");
  std::filesystem::create_directories(dir.path / "folder");
  struct tCase {
    std::string name;
    tOpenMode mode;
    int32_t error;
  };
  // A missing last component in an existing folder is "file not found"; a missing folder, or a
  // file used as one, is "path not found". Opening a folder itself is denied even for reading.
  const tCase cases[] = {
      {dir.file("absent.txt"), omRead, deFileNotFound},
      {dir.file("nowhere/absent.txt"), omRead, dePathNotFound},
      {dir.file("present.txt/below"), omRead, dePathNotFound},
      {dir.file("nowhere/new.txt"), omWrite, dePathNotFound},
      {dir.file("folder"), omRead, deAccessDenied},
      {dir.file("folder"), omWrite, deAccessDenied},
  };
  for (const tCase& c : cases) {
    int32_t error = 0;
    EXPECT_EQ(fileOpen(c.name, c.mode, error), -1) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(DosFiles, WriteSeekAndReadWrite) {
  tTempDir dir;
  int32_t error = 0;
  int32_t fd = fileOpen(dir.file("w.bin"), omWrite, error);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fileWrite(fd, "abcdef", 6), 6);
  EXPECT_TRUE(fileSeek(fd, 2));
  // Writing after a seek replaces bytes in place and keeps the rest: "XY" at offset 2 covers "cd"
  // and leaves "ef".
  EXPECT_EQ(fileWrite(fd, "XY", 2), 2);
  fileClose(fd);
  EXPECT_EQ(dir.read("w.bin"), "abXYef");
  // The upper-case name finds the existing w.bin, so the length of 0 shows its six bytes gone, not
  // a second file made.
  fd = fileOpen(dir.file("W.BIN"), omReadWrite, error);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fileLength(fd), 0) << "read-write mode empties the file";
  fileClose(fd);
}

// The atomic writer, piece by piece: what is under the name changes only at a commit that
// succeeded; a failure says why and leaves the older file and no temporary one.
TEST(AtomicFile, TheOlderFileStaysUntilTheCommitAndAFailureLeavesNothing) {
  tTempDir dir;
  const std::string name = dir.write("out.bin", "older");
  // Lists the whole folder, so a temporary file left behind under whatever name would show up in
  // the comparison.
  auto names = [&] {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) all.push_back(e.path().filename().string());
    return all;
  };
  std::string error;
  {
    tAtomicFile file;
    ASSERT_TRUE(file.open(name, error)) << error;
    ASSERT_TRUE(file.write("new ", 4, error)) << error;
    EXPECT_EQ(dir.read("out.bin"), "older");
    // Destroyed without a commit: the pieces written go.
  }
  EXPECT_EQ(dir.read("out.bin"), "older");
  EXPECT_EQ(names(), std::vector<std::string>{"out.bin"});
  {
    tAtomicFile file;
    ASSERT_TRUE(file.open(name, error) && file.write("new ", 4, error) && file.write("bytes", 5, error)) << error;
    ASSERT_TRUE(file.commit(error)) << error;
  }
  EXPECT_EQ(dir.read("out.bin"), "new bytes");
  EXPECT_EQ(names(), std::vector<std::string>{"out.bin"});
  // A file-size limit stops the second piece part way, as a full disk does: the step fails with
  // the system's reason, later steps too, and nothing of the new file stays.
  const testing::tChildRun limited = testing::runInChild([&] {
    // By default SIGXFSZ would end the process at the limit; ignored, it lets the write fail with
    // an error that can be reported.
    std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    // The first 3000 bytes fit under the limit of 4096; the second piece would reach 6000 and
    // finds room for only 1096.
    const std::vector<char> piece(3000, 'x');
    std::string reason;
    tAtomicFile file;
    if (!file.open(name, reason) || !file.write(piece.data(), piece.size(), reason)) return 4;
    if (file.write(piece.data(), piece.size(), reason) || reason != "File too large") return 5;
    // The commit must repeat the earlier failure, or a truncated file would take the place of the
    // older one.
    if (file.commit(reason) || reason != "File too large") return 6;
    return 0;
  });
  EXPECT_EQ(limited.exitCode, 0);
  EXPECT_EQ(dir.read("out.bin"), "new bytes");
  EXPECT_EQ(names(), std::vector<std::string>{"out.bin"});
  // The full device, reached through a link: written in place, never replaced or removed.
  std::filesystem::create_symlink("/dev/full", dir.file("full"));
  tAtomicFile full;
  ASSERT_TRUE(full.open(dir.file("full"), error)) << error;
  // /dev/full can be opened, but writes to it fail for lack of space, so the error comes at the
  // write and not at the open.
  EXPECT_FALSE(full.write("x", 1, error));
  EXPECT_EQ(error, "No space left on device");
  EXPECT_FALSE(full.commit(error));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("full")));
  EXPECT_FALSE(writeWholeFile(dir.file("full"), "x", 1, error));
  EXPECT_EQ(error, "No space left on device");
}

TEST(DirectorySearch, Wildcards) {
  struct tCase {
    const char* name;
    const char* pattern;
    bool matches;
  };
  // A "?" needs exactly one character, so "drt.a96" fails "d?rt.*", while a "*" may stand for
  // none, as in "abc". "*.*" takes names without a dot, but "*.a96" still wants its dot.
  const tCase cases[] = {
      {"launch1.a96", "*.a96", true}, {"LAUNCH1.A96", "*.a96", true}, {"launch1.a96x", "*.a96", false},
      {"a96", "*.a96", false},        {"dirt.a96", "d?rt.*", true},   {"drt.a96", "d?rt.*", false},
      {"README", "*.*", true},        {"abc", "a*b*c", true},         {"acb", "a*b*c", false},
      {"", "*", true},                {"x", "", false},               {"aaa", "a*a", true},
  };
  for (const tCase& c : cases) EXPECT_EQ(matchesWildcard(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST(DirectorySearch, FindsEntriesWithSizeAndKind) {
  tTempDir dir;
  dir.write("b.a96", "12345");
  dir.write("A.A96", "1");
  dir.write("c.p96", "1");
  std::filesystem::create_directories(dir.path / "d.a96");
  const std::vector<tDirEntry> found = findFiles(dir.path.string() + "\\*.a96");
  // The folder d.a96 matches like a file and c.p96 drops out. The results come ordered by name, so
  // the indices below hold whatever order the disk lists them in.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, "A.A96");
  EXPECT_EQ(found[1].name, "b.a96");
  EXPECT_EQ(found[1].size, 5u);
  EXPECT_FALSE(found[1].isDirectory);
  EXPECT_TRUE(found[2].isDirectory);
  EXPECT_EQ(found[2].size, 0u);
  EXPECT_TRUE(findFiles(dir.path.string() + "/missing/*").empty());
}

TEST(Console, PlainTextWhenCaptured) {
  std::string shown;
  setConsoleSink([&](std::string_view t) { shown += t; });
  consoleSetAttribute(0x1F);
  EXPECT_EQ(consoleAttribute(), 0x1F);
  // The low four bits are the foreground and the bits above them the background: 0x1F with
  // foreground 14 becomes 0x1E.
  consoleSetForeground(14);
  EXPECT_EQ(consoleAttribute(), 0x1E) << "the background is kept";
  consoleClear();
  consoleWrite("a");
  consoleWriteLine("b");
  // The sink refers to the local string, so it must be removed before the test ends.
  setConsoleSink(nullptr);
  consoleSetAttribute(7);
  EXPECT_EQ(shown, "ab\n") << "no colour escapes and no clearing off a terminal";
}

TEST(Clock, CalendarAndCounters) {
  const tCalendar c = calendarNow();
  EXPECT_GE(c.year, 2024);
  EXPECT_GE(c.month, 1);
  EXPECT_LE(c.month, 12);
  EXPECT_GE(c.hundredths, 0);
  EXPECT_LE(c.hundredths, 99);
  const uint64_t a = timeStampCounter();
  EXPECT_GE(timeStampCounter(), a);
  // The tick advances: wait for one change (about 55 ms).
  const uint32_t t = biosTicks();
  while (biosTicks() == t) idle();
  EXPECT_EQ(biosTicks() - t, 1u);
}

TEST(Random, SeededRunsRepeat) {
  seedRandom(1234);
  std::vector<uint32_t> a, b;
  for (int i = 0; i < 20; i++) a.push_back(randomBelow(1000));
  // Taken after the same twenty draws in both runs, so the counter bits must depend on nothing but
  // the seed and the draws before them.
  uint64_t c1 = randomCounterBits();
  seedRandom(1234);
  for (int i = 0; i < 20; i++) b.push_back(randomBelow(1000));
  EXPECT_EQ(a, b);
  EXPECT_EQ(randomCounterBits(), c1);
  for (uint32_t v : a) EXPECT_LT(v, 1000u);
  // No number lies below 0, so a bound of 0 has an answer of its own instead of a division by
  // zero.
  EXPECT_EQ(randomBelow(0), 0u);
  seedRandom(1235);
  std::vector<uint32_t> other;
  for (int i = 0; i < 20; i++) other.push_back(randomBelow(1000));
  EXPECT_NE(a, other);
}

TEST(SystemFacts, EnvironmentAndMemory) {
  setenv("DUSTUP_TEST_VAR", "value", 1);
  EXPECT_EQ(getEnv("DUSTUP_TEST_VAR"), "value");
  unsetenv("DUSTUP_TEST_VAR");
  EXPECT_EQ(getEnv("DUSTUP_TEST_VAR"), "");
  const tMemoryFigures m = memoryFigures();
  EXPECT_GT(m.totalPhysical, 0u);
  EXPECT_GT(m.freePhysical, 0u);
  EXPECT_LE(m.freePhysical, m.totalPhysical);
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0.
  EXPECT_EQ(m.pageSize & (m.pageSize - 1), 0u);
  EXPECT_TRUE(hasVectorUnit());
  int x = 0;
  // The range is given by its start and the address one past its end, here a single int.
  EXPECT_TRUE(lockRange(&x, &x + 1));
  EXPECT_TRUE(unlockRange(&x, &x + 1));
}

// ---- exit handlers, in a child process ----

void first() { std::fputs("first\n", stderr); }
void second() { std::fputs("second\n", stderr); }
void exitAgain() {
  std::fputs("inner\n", stderr);
  exitProgram(9);  // an exit from a handler runs only the handlers still pending
}

TEST(ExitHandlers, RunInReverseOnceEach) {
  // The threadsafe style runs the test binary afresh for the child instead of only forking it, so
  // the child does not go on from this process's state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The handlers print to stderr, which is what the pattern is matched against; its anchors rule
  // out a second "second" from the handler added twice.
  EXPECT_EXIT(
      {
        addExitHandler(first);
        addExitHandler(second);
        addExitHandler(second);
        exitProgram(3);
      },
      ::testing::ExitedWithCode(3), "^second\nfirst\n$");
  // The handlers run for a plain std::exit as well. After "second", exitAgain prints "inner" and
  // exits anew; only first is still pending, and the later code 9 replaces 4.
  EXPECT_EXIT(
      {
        addExitHandler(first);
        addExitHandler(exitAgain);
        addExitHandler(second);
        std::exit(4);
      },
      ::testing::ExitedWithCode(9), "^second\ninner\nfirst\n$");
}

TEST(Process, CommandLineAndBacktrace) {
  const char* argv[] = {"/opt/bin/Dustup", "--seed", "5"};
  setCommandLine(3, argv);
  EXPECT_EQ(programPath(), "/opt/bin/Dustup");
  EXPECT_EQ(arguments(), std::vector<std::string>({"--seed", "5"}));
  const std::vector<uintptr_t> frames = captureBacktrace();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_NE(frames[0], 0u);
  // The offset is the address less the place where the image was loaded, so it must be smaller
  // than the address.
  EXPECT_LT(imageOffset(frames[0]), frames[0]) << "addresses inside the test binary become offsets";
  EXPECT_EQ(demangle(typeid(tDirEntry).name()), "dustup::platform::tDirEntry");
}

}  // namespace
}  // namespace dustup::platform

namespace dustup::platform {
namespace {

// A relative name the working directory lacks is read from the executable's folder; writing a
// relative name still lands in the working directory.
TEST(DosFiles, RelativeNamesFallBackToTheProgramFolderForReading) {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  // readlink adds no terminating zero, so the string is built from the returned length.
  const std::filesystem::path folder = std::filesystem::path(std::string(exe, size_t(n))).parent_path();
  const std::filesystem::path beside = folder / "host_test_beside" / "Data.TXT";
  std::filesystem::create_directories(beside.parent_path());
  { std::ofstream(beside) << "beside"; }

  dustup::testing::tTempDir work;
  const std::filesystem::path previous = std::filesystem::current_path();
  // The new working directory is empty, so the file can be found only beside the executable.
  std::filesystem::current_path(work.path);
  int32_t error = -1;
  const int32_t fd = fileOpen("host_test_beside\\data.txt", omRead, error);
  // EXPECT and not ASSERT from here on: an early return would skip the lines that restore the
  // working directory and remove the folder.
  EXPECT_GE(fd, 0);
  char buffer[8] = {};
  EXPECT_EQ(fileRead(fd, buffer, 6), 6);
  EXPECT_EQ(std::string(buffer), "beside");
  fileClose(fd);
  EXPECT_EQ(findFiles("host_test_beside\\*.txt").size(), 1u);

  const int32_t out = fileOpen("host_test_beside.out", omWrite, error);
  EXPECT_GE(out, 0);
  fileClose(out);
  EXPECT_TRUE(std::filesystem::exists(work.path / "host_test_beside.out"));
  EXPECT_FALSE(std::filesystem::exists(folder / "host_test_beside.out"));

  // Leave the temporary folder before its destructor removes it, and give later tests their
  // directory back.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(beside.parent_path());
}

}  // namespace
}  // namespace dustup::platform
