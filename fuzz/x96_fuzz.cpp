// libFuzzer harness for the X96 loader (all three sample codings): load, store and read back,
// play.

#include <cstddef>
#include <cstdint>

#include "module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzModule(data, size, [](dustup::tMemoryStream& in) { return dustup::loadX96(in); });
}
