#pragma once
// The program body: start-up, the game's frame loop and shutdown.

namespace dustup {

// Start-up, the frame loop and shutdown of the game; returns the exit code.
int runProgram(int argc, const char* const* argv);

}  // namespace dustup
