/*
 * Records log entries and turns errors that nothing caught into a report before the program ends.
 * A message passes through logMessage, which writes it to the log file, echoes it to the console
 * if its level is high enough, and then stores it in a history of limited length. initDebug opens
 * the file and installs the terminate, fault and exit handlers. The first two end in the report
 * functions, which print the tail of that history, log the error and exit; the third is closeLog.
 * Before initDebug there is no file, so entries reach only the console and the history.
 */
#include "foundation/debug.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"

namespace dustup {

namespace {

tLogHistory history;
bool keepHistory = true;
std::FILE* logFile = nullptr;
uint8_t fileLevel = llNote;
uint8_t screenLevel = llWarning;
// Unlike screenLevel, this threshold applies outside text mode too. At 255 only an entry of that
// very level would pass it.
uint8_t terminalLevel = 255;
tDisplayHooks display;

void echo(const std::string& message, uint8_t level) {
  const uint8_t previous = platform::consoleAttribute();
  platform::consoleSetForeground(levelColour(level));
  platform::consoleWrite(message);
  // The attribute goes back before the line is ended, so the entry's colour does not carry over to
  // what is printed next.
  platform::consoleSetAttribute(previous);
  platform::consoleWriteLine("");
}

std::string logName;     // as the command line gave it
std::string logFailure;  // the first failed write or close of the log file

// A log that cannot be written stops being written (the history and the console still get
// every entry); the failure is kept for the end of the run.
void logFileFailed() {
  // errno is read before fclose, which may overwrite it. Only the first failure is kept, as later
  // ones may be mere consequences.
  if (logFailure.empty()) logFailure = "could not write the log file " + logName + ": " + std::strerror(errno);
  std::fclose(logFile);
  logFile = nullptr;
}

// "date time message" and the line's end, written piece by piece: the date and the time are
// short enough to live inside their strings, and the line joined up would take the heap for
// every entry.
bool writeLogFileLine(const tLogEntry& entry) {
  const std::string date = formatDate(entry.time, "-"), time = formatTime(entry.time, ":");
  for (std::string_view piece : {std::string_view(date), std::string_view(" "), std::string_view(time),
                                 std::string_view(" "), std::string_view(entry.message), std::string_view("\n")})
    if (std::fwrite(piece.data(), 1, piece.size(), logFile) != piece.size()) return false;
  // Flushing each entry keeps the log complete up to a crash, and makes a full disk show up at the
  // entry that hit it rather than at some later one.
  return std::fflush(logFile) == 0;
}

// The runtime passes no argument, so the exception in flight is fetched here; it is null when
// terminate was called without one.
void terminateHandler() { reportUnhandledException(std::current_exception()); }

void faultHandler(int32_t code, uintptr_t address, const std::vector<uintptr_t>& frames) {
  reportRuntimeError(code, address, frames);
}

}  // namespace

void tLogHistory::push(tLogEntry entry) {
  // The oldest entry makes room first, so a push never takes the history beyond kLogHistorySize.
  if (entries.size() == kLogHistorySize) {
    entries.pop_front();
    dropped++;
  }
  entries.push_back(std::move(entry));
}

// The entry is moved into the history last because the file and the console still read it. A
// failed write only records its text and closes the file; logging it from there would lead back
// into this function.
void logMessage(std::string message, uint8_t level) {
  tLogEntry entry{now(), std::move(message), level};
  if (logFile && level >= fileLevel && !writeLogFileLine(entry)) logFileFailed();
  if ((level >= screenLevel && displayInTextMode()) || level >= terminalLevel) echo(entry.message, level);
  if (keepHistory) history.push(std::move(entry));
}

void logDebug(const std::string& message) { logMessage(message, llDebug); }
void logNote(const std::string& message) { logMessage(message, llNote); }
void logNoteFmt(std::string_view fmt, std::initializer_list<tFormatArg> args) { logMessage(format(fmt, args), llNote); }
void logImportant(const std::string& message) { logMessage(message, llImportant); }
void logWarning(const std::string& message) { logMessage(message, llWarning); }
void logError(const std::string& message) { logMessage(message, llError); }

const tLogHistory& logHistory() { return history; }
void keepLogHistory(bool keep) { keepHistory = keep; }
uint8_t fileLogLevel() { return fileLevel; }
uint8_t screenLogLevel() { return screenLevel; }
void setScreenLogLevel(uint8_t level) { screenLevel = level; }
void setTerminalLogLevel(uint8_t level) { terminalLevel = level; }

// Runs a command-line tool with log echo to the screen turned off, so that its own output stays
// readable. An Exception becomes one line on stderr and exit code 1; other exception types pass
// through to the caller.
int runTool(const char* name, int (*run)(int, char**), int argc, char** argv) {
  setScreenLogLevel(255);
  try {
    return run(argc, argv);
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.message.c_str());
    return 1;
  }
}
bool logToFile() { return logFile != nullptr; }

uint8_t levelColour(uint8_t level) {
  switch (level) {
    case llDebug: return 8;
    case llNote: return 7;
    case llImportant: return 2;
    case llWarning: return 14;
    case llError: return 4;
    default: return 15;
  }
}

// Accepts both "--log=name" and "--log name", in any letter case, and the first match wins. A
// "--log" that is the last argument, or an empty name, falls back to the default: a program file
// Tool.exe gives tool.log in the output folder.
std::string logFileNameFor(const std::vector<std::string>& arguments, const std::string& programPath) {
  std::string name;
  for (size_t i = 0; i < arguments.size(); i++) {
    std::string key, value;
    if (splitAt(arguments[i], '=', key, value)) {
      if (lowerCase(key) != "--log") continue;
      name = value;
      break;
    }
    if (lowerCase(arguments[i]) == "--log" && i + 1 < arguments.size()) {
      name = arguments[i + 1];
      break;
    }
  }
  if (name.empty()) name = platform::outputFolder() + lowerCase(removeExtension(extractFileName(programPath))) + ".log";
  return name;
}

void setDisplayHooks(tDisplayHooks hooks) { display = hooks; }
// Until a hook is set, text mode is assumed, so early messages can still reach the console.
bool displayInTextMode() { return display.inTextMode ? display.inTextMode() : true; }

void showRecentLog(int32_t count) {
  const int64_t total = int64_t(history.size());
  // Signed arithmetic lets total - count go below zero when there are few entries. With 100
  // entries, the first at index 0, and a count of 32, this starts at 68 and prints "..." for those
  // before it.
  const int64_t first = std::max(total - count, int64_t(history.first()));
  platform::consoleSetAttribute(7);
  if (first > 0) platform::consoleWriteLine("...");
  for (int64_t i = first; i < total; i++) {
    platform::consoleSetForeground(levelColour(history[size_t(i)].level));
    platform::consoleWriteLine(history[size_t(i)].message);
  }
  platform::consoleSetAttribute(7);
}

std::string ioErrorText(int32_t code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Path not found";
    case 5: return "Access Denied";
    default: return "(" + intToStr(code) + ")";
  }
}

// The frames are taken at construction because the stack has been unwound by the time a handler
// looks at the exception.
Exception::Exception(std::string msg) : message(std::move(msg)), frames(platform::captureBacktrace(1)) {}

Exception Exception::createFmt(std::string_view fmt, std::initializer_list<tFormatArg> args) {
  return Exception(format(fmt, args));
}

// Logging comes before the throw, so the message is on record even if a caller catches the error
// and drops it.
void raiseError(const std::string& message) {
  logError(message);
  throw tGeneralError(message);
}

void raiseErrorFmt(std::string_view fmt, std::initializer_list<tFormatArg> args) { raiseError(format(fmt, args)); }

void assertTrue(bool condition, std::string_view message) {
  if (!condition) throw tAssertionError(std::string(message));
}

std::string addressLine(uintptr_t address) { return "  $" + intToHex(platform::imageOffset(address), 8); }

void reportUnhandledException(std::exception_ptr error) {
  std::string description;
  bool trace = true;
  bool isException = false;
  bool isObject = false;  // a thrown value that is no object has no text to log
  std::vector<uintptr_t> frames;
  try {
    if (!error) {
      description = "Nil exception object";
    } else {
      try {
        // Rethrowing is how the type behind an exception_ptr is found. The handlers go from
        // specific to general; a tUserError prints just its message and exits with 2, without
        // trace or log.
        std::rethrow_exception(error);
      } catch (const tUserError& e) {
        platform::consoleWriteLine("Error: " + e.message);
        platform::exitProgram(2);
      } catch (const Exception& e) {
        isException = true;
        isObject = true;
        trace = e.showStackTrace();
        frames = e.raiseFrames();
        description = e.toString();
      } catch (const std::exception& e) {
        isObject = true;
        description = "Invalid exception object: " + platform::demangle(typeid(e).name());
      } catch (...) {
        description = "Invalid exception object";
      }
    }
  } catch (...) {
    // Reached when describing the error itself throws, so that the report still goes ahead.
    description = "An exception occured while trying to print the error.";
  }
  // Foreign exceptions carry no frames, so the stack of this handler stands in for them.
  if (!isException && frames.empty()) frames = platform::captureBacktrace(1);

  if (!displayInTextMode() && display.returnToTextMode) display.returnToTextMode();
  screenLevel = llWarning;
  platform::consoleSetAttribute(15);
  platform::consoleClear();
  platform::consoleSetAttribute(4);
  platform::consoleWriteLine("An error has occured:");
  platform::consoleWriteLine("");
  platform::consoleSetAttribute(14);
  platform::consoleWriteLine(description);
  // Built once for both the screen and the log; it stays empty when the exception asks for no
  // trace.
  std::vector<std::string> addressLines;
  if (trace) {
    for (uintptr_t a : frames) addressLines.push_back(addressLine(a));
    platform::consoleSetAttribute(15);
    platform::consoleWriteLine("");
    platform::consoleWriteLine("Stack Trace:");
    for (const std::string& line : addressLines) platform::consoleWriteLine(line);
  }
  platform::consoleSetAttribute(15);
  platform::consoleWriteLine("");
  platform::consoleWriteLine("Log:");
  // Shown before the description is logged, otherwise the error would appear again in its own log
  // excerpt.
  showRecentLog(32);
  if (isObject) logNote(description);
  for (const std::string& line : addressLines) logNote(line);
  logNote("Halting program");
  platform::consoleSetAttribute(15);
  platform::exitProgram(255);
}

std::string runtimeErrorText(int32_t code) {
  switch (code) {
    case 100: return "General Error (100)";
    case 215: return "Arithmetic Overflow (215)";
    case 216: return "General Protection Fault (216)";
    default: return "Runtime error " + intToStr(code);
  }
}

void reportRuntimeError(int32_t code, uintptr_t address, const std::vector<uintptr_t>& frames) {
  if (!displayInTextMode() && display.returnToTextMode) {
    display.returnToTextMode();
    platform::consoleClear();
  }
  // The earlier entries come first, so the error text logged next follows them in order.
  showRecentLog(5);
  logWarning(runtimeErrorText(code));
  logNote(addressLine(address));
  // The walk ends at the outermost frame, at a zero return address, or after 257 frames.
  for (size_t i = 0; i < frames.size() && i < 257 && frames[i] != 0; i++) logNote(addressLine(frames[i]));
  platform::exitProgram(code);
}

void closeLog() {
  if (!logFile) return;
  logImportant("[close] Logging");
  // Writing the closing entry can itself fail, in which case logFileFailed has already closed the
  // file and a second fclose would be undefined behaviour.
  if (!logFile) return;
  // fclose can still report a write error, which counts only if no earlier one was kept.
  if (std::fclose(logFile) != 0 && logFailure.empty()) {
    logFailure = "could not write the log file " + logName + ": " + std::strerror(errno);
  }
  logFile = nullptr;
}

const std::string& logFileFailure() { return logFailure; }

void initDebug() {
  platform::consoleSetForeground(15);
  if (platform::foreignTerminateHandler(terminateHandler))
    logNote("Another exception reporting module was detected; it does not work well with the diagnostics module");
  const std::string name = logFileNameFor(platform::arguments(), platform::programPath());
  // A repeated call finishes the previous log before its name and failure text are replaced.
  if (logFile) closeLog();
  const std::string path = platform::hostPath(name);
  logFile = std::fopen(path.c_str(), "w");
  logName = name;
  logFailure.clear();
  if (!logFile) {
    // With no file open, this error goes to the console and history only, and the throw leaves the
    // handlers below uninstalled.
    raiseErrorFmt("Could not create log file \"%s\"", {name});
  }
  std::set_terminate(terminateHandler);
  platform::installFaultHandler(faultHandler);
  platform::addExitHandler(closeLog);
  logNote("[init] Logging");
}

}  // namespace dustup
