#pragma once
// The levelled log (in memory, in the log file and echoed on the text console), the exception
// classes every module raises, assertions, and the two fatal reports.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/utils.h"

namespace dustup {

enum tLogLevel : uint8_t { llDebug = 0, llNote = 1, llImportant = 2, llWarning = 4, llError = 5 };

struct tLogEntry {
  tDateTime time;
  std::string message;
  uint8_t level;
};

void logMessage(std::string message, uint8_t level);
void logDebug(const std::string& message);
void logNote(const std::string& message);
void logNoteFmt(std::string_view fmt, std::initializer_list<tFormatArg> args);
void logImportant(const std::string& message);
void logWarning(const std::string& message);
void logError(const std::string& message);

// How many of the last entries the history keeps: far more than any report shows (the recent
// log at the end shows 32), about a day of play, under 2 MB.
constexpr size_t kLogHistorySize = 16384;

// The last kLogHistorySize entries, numbered from the first entry since start: size() counts
// every entry ever logged, [i] takes the entry numbered i while it is kept (i >= first()), and
// begin() to end() walks the kept ones in order.
class tLogHistory {
 public:
  size_t size() const { return dropped + entries.size(); }
  bool empty() const { return entries.empty(); }
  size_t first() const { return dropped; }
  const tLogEntry& operator[](size_t i) const { return entries[i - dropped]; }
  const tLogEntry& back() const { return entries.back(); }
  std::deque<tLogEntry>::const_iterator begin() const { return entries.begin(); }
  std::deque<tLogEntry>::const_iterator end() const { return entries.end(); }
  void push(tLogEntry entry);

 private:
  std::deque<tLogEntry> entries;
  size_t dropped = 0;
};

const tLogHistory& logHistory();
// Whether new entries join the history (they still reach the file and the console). Fuzz
// harnesses turn it off: their millions of rejected inputs are no history.
void keepLogHistory(bool keep);
uint8_t fileLogLevel();
uint8_t screenLogLevel();
void setScreenLogLevel(uint8_t level);
// The host's terminal beside the picture: entries from this level up are written to it as they
// come, even while the display shows a picture (the text console's own echo only shows in a text
// mode). 255, the default, writes none that way.
void setTerminalLogLevel(uint8_t level);
// The body of a command-line tool's main: runs run(argc, argv) with the console log silenced, so
// that an error is printed once, as "NAME: message", and ends the tool with status 1.
int runTool(const char* name, int (*run)(int, char**), int argc, char** argv);
// Console colour of a level.
uint8_t levelColour(uint8_t level);
bool logToFile();

// The log file name for a command line: the "--log" argument (joined by "=" or as the next
// argument), else the program's own name in lower case with ".log".
std::string logFileNameFor(const std::vector<std::string>& arguments, const std::string& programPath);

// The display decides whether log entries are echoed and whether a fatal report must first
// return to text mode. The video driver installs these; without them the console is assumed to
// be in text mode.
struct tDisplayHooks {
  bool (*inTextMode)() = nullptr;
  void (*returnToTextMode)() = nullptr;
};
void setDisplayHooks(tDisplayHooks hooks);
bool displayInTextMode();

// Prints the last `count` entries on the console, "..." first when older ones are left out.
void showRecentLog(int32_t count);

// Text for a DOS file error code.
std::string ioErrorText(int32_t code);

// The root of every error the system raises. The raise address and the return addresses of the
// calls active at construction are kept for the fatal report.
class Exception : public std::exception {
 public:
  std::string message;
  explicit Exception(std::string message);
  static Exception createFmt(std::string_view fmt, std::initializer_list<tFormatArg> args);
  virtual bool showStackTrace() const { return true; }
  virtual std::string className() const { return "Exception"; }
  std::string toString() const { return className() + ": " + message; }
  const char* what() const noexcept override { return message.c_str(); }
  const std::vector<uintptr_t>& raiseFrames() const { return frames; }

 private:
  std::vector<uintptr_t> frames;
};

#define DUSTUP_ERROR_CLASS(Name, trace)                                                  \
  class Name : public Exception {                                                        \
   public:                                                                               \
    explicit Name(std::string message) : Exception(std::move(message)) {}                \
    static Name createFmt(std::string_view fmt, std::initializer_list<tFormatArg> args) { \
      return Name(format(fmt, args));                                                    \
    }                                                                                    \
    bool showStackTrace() const override { return trace; }                              \
    std::string className() const override { return #Name; }                             \
  };

DUSTUP_ERROR_CLASS(tGeneralError, true)
DUSTUP_ERROR_CLASS(tValueError, false)
DUSTUP_ERROR_CLASS(tIOError, false)
DUSTUP_ERROR_CLASS(tFileNotFoundError, false)
DUSTUP_ERROR_CLASS(tAssertionError, true)
DUSTUP_ERROR_CLASS(tUserError, false)

#undef DUSTUP_ERROR_CLASS

// Logs at the error level, then raises tGeneralError with the message.
[[noreturn]] void raiseError(const std::string& message);
[[noreturn]] void raiseErrorFmt(std::string_view fmt, std::initializer_list<tFormatArg> args);

// Raises tAssertionError with the message (which may be empty) when the condition is false. The
// message is a view so that a passing check on a hot path builds no string.
void assertTrue(bool condition, std::string_view message = {});

// The fatal error screen for an exception nobody caught (exit 255, or 2 for tUserError).
[[noreturn]] void reportUnhandledException(std::exception_ptr error);
// The report of a fatal runtime fault; exits with the fault's code.
[[noreturn]] void reportRuntimeError(int32_t code, uintptr_t address, const std::vector<uintptr_t>& frames);
// The headline of a runtime fault.
std::string runtimeErrorText(int32_t code);
// "  $" and eight upper-case hexadecimal digits of an address.
std::string addressLine(uintptr_t address);

// Opens the log file named by the command line and installs the fatal handlers.
void initDebug();
// Exit handler: "[close] Logging", then the file is closed.
void closeLog();
// The first write or close of the log file that failed, as "could not write the log file NAME:
// REASON"; empty while none did. The program ends with exit code 1 when it is set.
const std::string& logFileFailure();

}  // namespace dustup
