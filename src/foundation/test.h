#pragma once
// Assertion helpers on top of the diagnostics.
#include <cstdint>
#include <string>

namespace dustup {

// fail with "Expecting <expected> but found <actual>." when the two differ.
void assertEqual(int64_t actual, int64_t expected);
// raiseError with the message.
[[noreturn]] void fail(const std::string& message);

}  // namespace dustup
