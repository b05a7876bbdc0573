#pragma once
// What every harness does first: refuse inputs over 1 MiB, and keep the console and the log
// history quiet, since rejected inputs log their errors by the million.

#include <cstddef>

#include "foundation/debug.h"

inline bool acceptFuzzInput(size_t size) {
  static const bool quiet = (dustup::setScreenLogLevel(255), dustup::keepLogHistory(false), true);
  (void)quiet;
  return size <= (1u << 20);
}
