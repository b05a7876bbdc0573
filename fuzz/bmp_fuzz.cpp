// libFuzzer harness for the BMP decoder: the bytes as a file.

#include <cstddef>
#include <cstdint>

#include "formats/bmp.h"
#include "foundation/debug.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dustup;
  if (!acceptFuzzInput(size)) return 0;
  tMemoryStream input(tBytes(data, data + size));
  try {
    decodeBmp(input, "fuzz.bmp");
  } catch (const Exception&) {
  }
  return 0;
}
