/*
 * Checks the log and the fatal error reports from outside: tests log or raise something, then
 * compare the history in memory, the log file in a scratch directory and the text the console
 * received. The command line, console sink, display hooks, terminate handler and history belong to
 * the whole process, so tests undo what they change and measure the history from its size at their
 * start. Reports that end the process run in death test children, which leave their log and
 * console text in files of the shared scratch directory for the parent to read.
 */
#include "foundation/debug.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/temp_dir.h"
#include "foundation/test.h"
#include "platform/console.h"
#include "platform/process.h"

namespace dustup {
namespace {

using testing::tTempDir;

// Collects what the console shows.
class tConsoleCapture {
 public:
  // The sink holds `this`, so a capture must stay where it was built for as long as it is
  // installed. The destructor sets the sink to null and does not bring back an earlier one, so
  // captures cannot be nested.
  tConsoleCapture() {
    platform::setConsoleSink([this](std::string_view t) { text += t; });
  }
  ~tConsoleCapture() { platform::setConsoleSink(nullptr); }
  std::string text;
};

// Splits at each newline. A final newline adds no empty entry, while an unterminated tail is kept:
// "a\n\nb" gives "a", "" and "b", and "a\n" gives just "a".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == '\n') {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

TEST(LogFileName, CommandLineRules) {
  struct tCase {
    std::vector<std::string> args;
    const char* expected;
  };
  // The first log option decides, even when it has no value: "--log=" followed by "--log
  // other.txt" still falls back to the name made from the program. So does a "--log" at the very
  // end. The option matches in either case but must be the whole word, so "--logx=" and "x=--log"
  // are passed over.
  const tCase cases[] = {
      {{}, "dustup.log"},
      {{"--log=game.txt"}, "game.txt"},
      {{"--LOG=game.txt"}, "game.txt"},
      {{"--log", "game.txt"}, "game.txt"},
      {{"--frames", "3", "--log"}, "dustup.log"},
      {{"--log=", "--log", "other.txt"}, "dustup.log"},
      {{"--log=a.txt", "--log=b.txt"}, "a.txt"},
      {{"--logx=a.txt", "--log", "b.txt"}, "b.txt"},
      {{"x=--log", "--Log", "c.txt"}, "c.txt"},
  };
  for (const tCase& c : cases) EXPECT_EQ(logFileNameFor(c.args, "/usr/games/bin/DUSTUP.EXE"), c.expected);
  // The fallback name drops the directory, with either kind of slash, and the extension, and is
  // put in lower case.
  EXPECT_EQ(logFileNameFor({}, "C:\\GAMES\\Tank.exe"), "tank.log");
}

// Starts the log on a file of the scratch directory, as the program's command line would.
class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is kept in a member so that the pointer placed in argv stays valid for the whole
    // test.
    logPath = dir.file("run.log");
    const char* argv[] = {"dustup", "--log", logPath.c_str()};
    platform::setCommandLine(3, argv);
    initDebug();
  }
  // Runs before `dir` is destroyed, so the log is closed by the time its directory is removed.
  void TearDown() override {
    closeLog();
    platform::removeFaultHandler();
    setScreenLogLevel(llWarning);
  }
  tTempDir dir;
  std::string logPath;
};

TEST_F(LogFile, LevelsReachHistoryFileAndConsoleByThreshold) {
  tConsoleCapture console;
  // Earlier tests in the same process leave entries behind, so positions are counted from here.
  const size_t before = logHistory().size();
  logDebug("debug entry");
  logNote("note entry");
  logImportant("important entry");
  logMessage("level three", 3);
  logWarning("warning entry");
  logError("error entry");
  ASSERT_EQ(logHistory().size(), before + 6);
  EXPECT_EQ(logHistory()[before].message, "debug entry");
  EXPECT_EQ(logHistory()[before].level, llDebug);

  const std::vector<std::string> file = lines(dir.read("run.log"));
  // The six lines are the "[init] Logging" line written by initDebug in SetUp and the five entries
  // above debug level, which puts the error entry at index 5.
  ASSERT_EQ(file.size(), 6u) << "the debug entry stays out of the file";
  EXPECT_TRUE(file[0].ends_with(" [init] Logging"));
  EXPECT_TRUE(file[1].ends_with(" note entry"));
  EXPECT_TRUE(file[5].ends_with(" error entry"));
  // "2024-03-16 14:05:09 message"
  ASSERT_GE(file[1].size(), 20u);
  for (size_t i : {4u, 7u}) EXPECT_EQ(file[1][i], '-');
  for (size_t i : {13u, 16u}) EXPECT_EQ(file[1][i], ':');
  EXPECT_EQ(file[1][10], ' ');
  EXPECT_EQ(console.text, "warning entry\nerror entry\n") << "the console echoes from the warning level";
}

TEST_F(LogFile, NoConsoleEchoInAGraphicsMode) {
  tConsoleCapture console;
  // The first hook answers false, which stands for a graphics mode here and silences the console
  // echo. The hooks are reset before the checks so that later tests get their echo back.
  setDisplayHooks({[] { return false; }, nullptr});
  logError("in graphics");
  setDisplayHooks({});
  EXPECT_EQ(console.text, "");
  EXPECT_TRUE(dir.read("run.log").ends_with(" in graphics\n"));
}

// The host's terminal beside the picture shows warnings and errors while the picture is up; the
// notes stay in the file.
TEST_F(LogFile, TheTerminalLevelShowsWarningsOverAPicture) {
  tConsoleCapture console;
  setDisplayHooks({[] { return false; }, nullptr});
  setTerminalLogLevel(llWarning);
  logNote("a note");
  logWarning("a warning");
  logError("an error");
  // With 255 no entry reaches the terminal, not even an error, but the file still receives it.
  setTerminalLogLevel(255);
  logError("not shown");
  setDisplayHooks({});
  EXPECT_EQ(console.text, "a warning\nan error\n");
  EXPECT_TRUE(dir.read("run.log").ends_with(" not shown\n"));
}

TEST_F(LogFile, RaiseErrorLogsThenRaises) {
  try {
    raiseErrorFmt("bad %d", {7});
    FAIL();
  } catch (const tGeneralError& e) {
    EXPECT_EQ(e.message, "bad 7");
    EXPECT_EQ(e.toString(), "tGeneralError: bad 7");
  }
  EXPECT_EQ(logHistory().back().message, "bad 7");
  EXPECT_EQ(logHistory().back().level, llError);
  EXPECT_TRUE(dir.read("run.log").ends_with(" bad 7\n"));
}

// Serves only as a handler that initDebug did not install; the test never lets it run.
void otherReporter() { std::abort(); }

TEST_F(LogFile, AnotherExceptionReporterIsNoted) {
  auto notedSince = [](size_t from) {
    bool noted = false;
    for (size_t i = from; i < logHistory().size(); i++)
      noted |= logHistory()[i].message.starts_with("Another exception reporting module was detected");
    return noted;
  };
  // SetUp has already installed the log's own terminate handler, and this replaces it. The next
  // initDebug finds the stranger, notes it and takes the handler back, so the one after that has
  // nothing to note.
  std::set_terminate(otherReporter);
  size_t before = logHistory().size();
  initDebug();
  EXPECT_TRUE(notedSince(before));
  EXPECT_EQ(dir.read("run.log").find("Another"), std::string::npos) << "noted before the new file is created";
  before = logHistory().size();
  initDebug();
  EXPECT_FALSE(notedSince(before)) << "its own handler is no stranger";
}

TEST_F(LogFile, CloseLogWritesTheLastLineAndReopeningTruncates) {
  // TearDown closes the log once more, so closeLog has to bear being called when the log is
  // already closed.
  closeLog();
  EXPECT_FALSE(logToFile());
  EXPECT_TRUE(dir.read("run.log").ends_with(" [close] Logging\n"));
  initDebug();
  EXPECT_EQ(lines(dir.read("run.log")).size(), 1u) << "a new start creates the file anew";
}

// The history is a ring of the last entries, numbered from the start: a day of play or a
// fuzzer's millions of rejected inputs do not grow it.
TEST(LogHistory, KeepsTheLastEntriesNumberedFromTheStart) {
  const size_t start = logHistory().size();
  // Ten more than the ring holds, so "entry 0" to "entry 9" are pushed out and "entry 10" is the
  // oldest left.
  const size_t n = kLogHistorySize + 10;
  for (size_t i = 0; i < n; i++) logDebug("entry " + std::to_string(i));
  // size() counts what was ever logged, not what is still held; only the distance from begin() to
  // end() is bounded. Indexes follow the same numbering, so "entry 10" stays at start + 10 after
  // older entries have gone.
  EXPECT_EQ(logHistory().size(), start + n);
  EXPECT_EQ(size_t(std::distance(logHistory().begin(), logHistory().end())), kLogHistorySize);
  EXPECT_EQ(logHistory().begin()->message, "entry 10");
  EXPECT_EQ(logHistory()[start + 10].message, "entry 10");
  EXPECT_EQ(logHistory()[start + n - 1].message, "entry " + std::to_string(n - 1));
  EXPECT_EQ(logHistory().back().message, "entry " + std::to_string(n - 1));
  // Switched off (as the fuzz harnesses do), entries no longer join it.
  keepLogHistory(false);
  logDebug("not kept");
  // Switched on again because the setting outlives this test and others rely on the history.
  keepLogHistory(true);
  EXPECT_EQ(logHistory().size(), start + n);
}

TEST(ShowRecentLog, LastEntriesWithEllipsis) {
  for (int i = 0; i < 40; i++) logMessage("entry " + std::to_string(i), llNote);
  {
    tConsoleCapture console;
    showRecentLog(32);
    const std::vector<std::string> shown = lines(console.text);
    // The last 32 of 40 entries start at 40 - 32 = 8, and the "..." line for the omitted ones
    // makes 33 lines.
    ASSERT_EQ(shown.size(), 33u);
    EXPECT_EQ(shown[0], "...");
    EXPECT_EQ(shown[1], "entry 8");
    EXPECT_EQ(shown[32], "entry 39");
  }
  {
    tConsoleCapture console;
    showRecentLog(int32_t(logHistory().size()));
    EXPECT_NE(lines(console.text).at(0), "...");
    EXPECT_EQ(lines(console.text).size(), logHistory().size());
  }
  EXPECT_EQ(platform::consoleAttribute(), 7);
}

TEST(Exceptions, ClassesAndTexts) {
  const std::pair<std::string, const char*> cases[] = {
      {Exception("e").toString(), "Exception: e"},
      {tGeneralError("g").toString(), "tGeneralError: g"},
      {tValueError::createFmt("v%d", {1}).toString(), "tValueError: v1"},
      {tIOError("i").toString(), "tIOError: i"},
      {tFileNotFoundError("f").toString(), "tFileNotFoundError: f"},
      {tAssertionError("").toString(), "tAssertionError: "},
      {tUserError("u").toString(), "tUserError: u"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
  // This flag separates the two forms of the fatal report: the FatalReport tests below expect no
  // "Stack Trace:" section for a tValueError, but one for a tGeneralError and a tAssertionError.
  EXPECT_FALSE(tValueError("x").showStackTrace());
  EXPECT_FALSE(tUserError("x").showStackTrace());
  EXPECT_FALSE(tIOError("x").showStackTrace());
  EXPECT_FALSE(tFileNotFoundError("x").showStackTrace());
  EXPECT_TRUE(tGeneralError("x").showStackTrace());
  EXPECT_TRUE(tAssertionError("x").showStackTrace());
  EXPECT_STREQ(tValueError("why").what(), "why");
}

TEST(Exceptions, AssertionsAndFail) {
  const size_t before = logHistory().size();
  EXPECT_NO_THROW(assertTrue(true, "fine"));
  try {
    assertTrue(false);
    FAIL();
  } catch (const tAssertionError& e) {
    EXPECT_EQ(e.toString(), "tAssertionError: ");
  }
  // Unlike raiseErrorFmt, which logs its message before it throws, a failed assertTrue leaves the
  // history alone.
  EXPECT_EQ(logHistory().size(), before) << "nothing is logged at an assertion";
  EXPECT_NO_THROW(assertEqual(3, 3));
  try {
    // The value found comes first and the expected one second, and a mismatch raises a
    // tGeneralError, not a tAssertionError.
    assertEqual(4, 3);
    FAIL();
  } catch (const tGeneralError& e) {
    EXPECT_EQ(e.message, "Expecting 3 but found 4.");
  }
  EXPECT_EQ(ioErrorText(2), "File not found");
  EXPECT_EQ(ioErrorText(3), "Path not found");
  EXPECT_EQ(ioErrorText(5), "Access Denied");
  // A code without a text of its own comes back as the bare number in parentheses.
  EXPECT_EQ(ioErrorText(31), "(31)");
}

TEST(Exceptions, RuntimeErrorHeadlines) {
  EXPECT_EQ(runtimeErrorText(100), "General Error (100)");
  EXPECT_EQ(runtimeErrorText(215), "Arithmetic Overflow (215)");
  EXPECT_EQ(runtimeErrorText(216), "General Protection Fault (216)");
  // Named errors carry the number in parentheses; a code without a name gets this general form
  // instead.
  EXPECT_EQ(runtimeErrorText(200), "Runtime error 200");
}

// ---- the fatal reports, each in a child process ----

// In the child: the log goes to fatal.log and the console to console.txt of the directory.
void startChildLog(const std::string& dir) {
  // Static because the sink captures nothing and goes on using consolePath after this function has
  // returned, up to the end of the process.
  static std::string logPath, consolePath;
  logPath = dir + "/fatal.log";
  consolePath = dir + "/console.txt";
  const char* argv[] = {"dustup", "--log", logPath.c_str()};
  platform::setCommandLine(3, argv);
  platform::setConsoleSink([](std::string_view t) {
    // Opened and closed for each piece of text, so what was shown is already in the file when the
    // process ends abruptly. Append mode keeps the earlier pieces.
    std::FILE* f = std::fopen(consolePath.c_str(), "a");
    std::fwrite(t.data(), 1, t.size(), f);
    std::fclose(f);
  });
  initDebug();
}

void runAndRaise(const std::string& dir, void (*raise)()) {
  startChildLog(dir);
  logNote("before the error");
  try {
    raise();
  } catch (...) {
    // Expected to end the process with the exit code the test asks for. If it returned, the death
    // test would fail, since its statement must not complete.
    reportUnhandledException(std::current_exception());
  }
}

class FatalReport : public ::testing::Test {
 protected:
  // In this style the child is a fresh start of the test program, not a bare fork. It finds the
  // parent's directory through tTempDir, which is how the parent can read the child's files.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  // Runs the raise in a child; returns what its console showed.
  std::string raiseInChild(void (*raise)(), int exitCode) {
    // The child appends to this file, so without the removal a second call in one test would also
    // return the first child's text.
    std::filesystem::remove(dir.file("console.txt"));
    EXPECT_EXIT(runAndRaise(dir.path.string(), raise), ::testing::ExitedWithCode(exitCode), "");
    return dir.read("console.txt");
  }
  std::vector<std::string> logLines() { return lines(dir.read("fatal.log")); }
  tTempDir dir;
};

TEST_F(FatalReport, ValueErrorHasNoStackTrace) {
  const std::string shown = raiseInChild([] { throw tValueError("bad data"); }, 255);
  EXPECT_TRUE(shown.starts_with("An error has occured:\n\ntValueError: bad data\n\nLog:\n")) << shown;
  EXPECT_EQ(shown.find("Stack Trace:"), std::string::npos);
  EXPECT_NE(shown.find("before the error\n"), std::string::npos) << "the recent log is shown";
  const std::vector<std::string> file = logLines();
  ASSERT_GE(file.size(), 3u);
  // With no stack trace the headline comes directly before the two closing lines, hence third from
  // the end.
  EXPECT_TRUE(file[file.size() - 3].ends_with(" tValueError: bad data"));
  EXPECT_TRUE(file[file.size() - 2].ends_with(" Halting program"));
  EXPECT_TRUE(file.back().ends_with(" [close] Logging")) << "the exit handler still closes the log";
}

// One death test per test: the child of a death test runs its test again from the start.
void expectStackTrace(const std::string& shown, const std::string& headline, const std::vector<std::string>& file) {
  // The checks count lines from the headline: 0 is the headline, 1 is blank, 2 the title and 3 the
  // first address. An address line is two spaces, "$" and eight upper case hex digits, 3 + 8 = 11
  // characters. A failed ASSERT leaves only this helper, not the calling test.
  const size_t at = shown.find(headline);
  ASSERT_NE(at, std::string::npos) << shown;
  const std::vector<std::string> after = lines(shown.substr(at));
  ASSERT_GE(after.size(), 5u);
  EXPECT_EQ(after[1], "");
  EXPECT_EQ(after[2], "Stack Trace:");
  EXPECT_EQ(after[3].size(), 11u);
  EXPECT_TRUE(after[3].starts_with("  $")) << after[3];
  EXPECT_EQ(after[3].find_first_not_of("0123456789ABCDEF", 3), std::string::npos) << after[3];
  ASSERT_GE(file.size(), 4u);
  // The last address line, just ahead of "Halting program" and the close line.
  EXPECT_TRUE(file[file.size() - 3].find("  $") != std::string::npos) << "address lines go to the log";
  EXPECT_TRUE(file[file.size() - 2].ends_with(" Halting program"));
}

TEST_F(FatalReport, GeneralErrorShowsTheStackTrace) {
  const std::string shown = raiseInChild([] { raiseError("gave up"); }, 255);
  expectStackTrace(shown, "tGeneralError: gave up\n", logLines());
}

TEST_F(FatalReport, FailedAssertionShowsTheStackTrace) {
  const std::string shown = raiseInChild([] { assertTrue(false); }, 255);
  expectStackTrace(shown, "tAssertionError: \n", logLines());
}

TEST_F(FatalReport, OtherThrownValues) {
  // Several death tests share this test, so its checks must be EXPECTs. The child of a later one
  // skips the earlier ones, reads an empty console text and fails those checks; an ASSERT would
  // make it return before reaching its own raise.
  EXPECT_NE(raiseInChild([] { throw std::runtime_error("x"); }, 255)
                .find("Invalid exception object: std::runtime_error\n\nStack Trace:"),
            std::string::npos);
  EXPECT_NE(raiseInChild([] { throw 42; }, 255).find("\nInvalid exception object\n"), std::string::npos);
  for (const std::string& l : logLines())
    EXPECT_EQ(l.find("Invalid exception object"), std::string::npos) << "a value that is no object logs no text";
  EXPECT_NE(raiseInChild([] { reportUnhandledException(nullptr); }, 255).find("An error has occured:\n\nNil exception object\n"),
            std::string::npos);
}

TEST_F(FatalReport, UserErrorIsOneLineAndExitCode2) {
  // The whole console text is compared, so neither the report's opening line nor the recent log
  // may appear for a user error.
  EXPECT_EQ(raiseInChild([] { throw tUserError("no such level"); }, 2), "Error: no such level\n");
  EXPECT_TRUE(logLines().back().ends_with(" [close] Logging"));
}

TEST_F(FatalReport, TerminateGoesThroughTheReport) {
  const std::string shown = raiseInChild(
      [] {
        try {
          throw tValueError("escaped");
        } catch (...) {
          // Called inside the handler, while the exception is still the current one, so the
          // terminate handler can find and report it. The catch in runAndRaise is never reached.
          std::terminate();
        }
      },
      255);
  EXPECT_NE(shown.find("tValueError: escaped"), std::string::npos) << shown;
}

// The faults are meant: the sanitizers must not catch them first.
__attribute__((no_sanitize("undefined"))) void divideByZero() {
  // Volatile keeps the compiler from working out the division in advance, so it really happens at
  // run time.
  volatile int zero = 0;
  volatile int x = 10 / zero;
  (void)x;
}

__attribute__((no_sanitize("undefined"))) void writeThroughNull() {
  // The pointer itself is volatile too, so the compiler cannot assume it is null and drop or
  // replace the write.
  volatile int* volatile p = nullptr;
  *p = 1;
}

void expectFaultReport(const std::vector<std::string>& file, const std::string& headline, const std::string& shown) {
  bool found = false;
  // The headline is accepted on any line, not at a fixed distance from the end. Callers pass it
  // with a leading space so that it matches a whole message after the time stamp.
  for (const std::string& l : file) found |= l.ends_with(headline);
  EXPECT_TRUE(found) << headline;
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(file.back().ends_with(" [close] Logging"));
  EXPECT_NE(shown.find("about to fault"), std::string::npos) << "the last entries are shown";
}

TEST_F(FatalReport, InvalidMemoryAccessIsAProtectionFault) {
  // A fault is a signal and not a C++ exception, so runAndRaise's catch would not see it; the
  // handlers set up by startChildLog must report it. The exit code is the runtime error number
  // itself.
  EXPECT_EXIT(
      {
        startChildLog(dir.path.string());
        logNote("about to fault");
        writeThroughNull();
      },
      ::testing::ExitedWithCode(216), "");
  expectFaultReport(logLines(), " General Protection Fault (216)", dir.read("console.txt"));
}

TEST_F(FatalReport, DivisionByZeroIsRuntimeError200) {
  EXPECT_EXIT(
      {
        startChildLog(dir.path.string());
        logNote("about to fault");
        divideByZero();
      },
      ::testing::ExitedWithCode(200), "");
  expectFaultReport(logLines(), " Runtime error 200", dir.read("console.txt"));
}

}  // namespace
}  // namespace dustup
