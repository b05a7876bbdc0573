/*
 * Holds the command line and a stack of exit handlers as process-wide state, and makes mangled
 * type names readable. exitProgram and the std::atexit hook drain the same stack, so a handler run
 * by one is gone for the other.
 */
#include "platform/process.h"

#include <cxxabi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace dustup::platform {

namespace {

std::vector<std::string> args;
std::string program;
std::vector<tExitHandler> exitHandlers;
bool atexitRegistered = false;

void runExitHandlersAtExit() { runExitHandlers(); }

}  // namespace

void setCommandLine(int argc, const char* const* argv) {
  args.clear();
  program = argc > 0 && argv[0] ? argv[0] : "";
  // A null argument becomes an empty string, so later ones keep their place: argv[2] is args[1].
  for (int i = 1; i < argc; i++) args.emplace_back(argv[i] ? argv[i] : "");
}

const std::vector<std::string>& arguments() { return args; }
std::string programPath() { return program; }

void addExitHandler(tExitHandler handler) {
  if (!atexitRegistered) {
    std::atexit(runExitHandlersAtExit);
    atexitRegistered = true;
  }
  for (tExitHandler h : exitHandlers)
    if (h == handler) return;
  exitHandlers.push_back(handler);
}

void runExitHandlers() {
  // Each handler is taken off before it runs, so one that exits again does not repeat.
  while (!exitHandlers.empty()) {
    const tExitHandler handler = exitHandlers.back();
    exitHandlers.pop_back();
    handler();
  }
}

void exitProgram(int code) {
  runExitHandlers();
  std::fflush(stdout);
  std::fflush(stderr);
  // _exit skips atexit functions, static destructors and stdio flushing, hence the explicit steps
  // before it.
  _exit(code);
}

std::string demangle(const char* mangledName) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so std::free has to release it.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangledName, nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangledName);
}

}  // namespace dustup::platform
