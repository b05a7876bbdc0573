// libFuzzer harness for the XM importer: import, store as X96 and read back, play.

#include <cstddef>
#include <cstdint>

#include "audio/xm.h"
#include "module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzModule(data, size, [](dustup::tMemoryStream& in) { return dustup::importXM(in); });
}
