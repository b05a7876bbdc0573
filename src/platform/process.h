#pragma once
// The process: its command line, exit handlers, the top-level handlers for runtime faults, and
// return addresses of the active calls.
#include <cstdint>
#include <string>
#include <vector>

namespace dustup::platform {

// Remembers the command line; arguments() leaves out the program name.
void setCommandLine(int argc, const char* const* argv);
const std::vector<std::string>& arguments();
std::string programPath();

// Exit handlers run in reverse order of registration, once each: at exitProgram, at a normal
// return from main (through std::atexit) and after a fatal report. A handler registered again
// while it is still pending is not added twice.
using tExitHandler = void (*)();
void addExitHandler(tExitHandler handler);
void runExitHandlers();
// Runs the exit handlers, flushes the standard streams and ends the process with `code`.
[[noreturn]] void exitProgram(int code);

// Return addresses of the active calls, innermost first, leaving out `skip` frames of the caller.
std::vector<uintptr_t> captureBacktrace(int skip = 0);
// An address as an offset into its loaded image (executable or library), so that it can be
// looked up in the binary; addresses outside any image stay as they are.
uintptr_t imageOffset(uintptr_t address);

// True when a handler for uncaught exceptions other than the runtime's own and `ours` is in place.
bool foreignTerminateHandler(void (*ours)());

// Readable class name of a type_info name.
std::string demangle(const char* mangledName);

// Fatal faults of the processor, mapped to runtime-error codes: 200 division by zero,
// 215 arithmetic overflow, 207 other floating-point faults, 216 protection faults (invalid memory
// access, bus error). The handler gets the code, the faulting address and the return addresses
// of the active calls; it must not return.
enum tFaultCode : int32_t { fcDivisionByZero = 200, fcInvalidFloat = 207, fcOverflow = 215, fcProtection = 216 };
using tFaultHandler = void (*)(int32_t code, uintptr_t address, const std::vector<uintptr_t>& frames);
void installFaultHandler(tFaultHandler handler);
void removeFaultHandler();

}  // namespace dustup::platform
