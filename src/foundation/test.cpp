/*
 * Reports a mismatch between two integers as a raised error whose message names both values.
 */
#include "foundation/test.h"

#include "foundation/debug.h"

namespace dustup {

void assertEqual(int64_t actual, int64_t expected) {
  if (actual != expected) fail("Expecting " + intToStr(expected) + " but found " + intToStr(actual) + ".");
}

void fail(const std::string& message) { raiseError(message); }

}  // namespace dustup
