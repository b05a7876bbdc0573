// libFuzzer harness for the BMP decoder: the bytes as a file.

#include <cstddef>
#include <cstdint>

#include "formats/bmp.h"
#include "foundation/debug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dustup;
  if (size > (1u << 20)) return 0;
  static const bool quiet = (setScreenLogLevel(255), true);
  (void)quiet;
  tMemoryStream input(tBytes(data, data + size));
  try {
    decodeBmp(input, "fuzz.bmp");
  } catch (const Exception&) {
  }
  return 0;
}
