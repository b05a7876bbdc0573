/*
 * Passes the command line on and returns the program's exit code.
 */
#include "game/program.h"

int main(int argc, char** argv) { return dustup::runProgram(argc, argv); }
