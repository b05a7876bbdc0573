#pragma once
// What every harness does first: refuse inputs over 1 MiB, and keep the console quiet, since
// rejected inputs log their errors by the million.

#include <cstddef>

#include "foundation/debug.h"

inline bool acceptFuzzInput(size_t size) {
  static const bool quiet = (dustup::setScreenLogLevel(255), true);
  (void)quiet;
  return size <= (1u << 20);
}
