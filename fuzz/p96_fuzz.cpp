// libFuzzer harness for the P96 decoder: the bytes as a file, through both the 32-bit decoder and
// decodeP96_8.

#include <cstddef>
#include <cstdint>

#include "formats/p96.h"
#include "foundation/debug.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dustup;
  if (!acceptFuzzInput(size)) return 0;
  tBytes bytes(data, data + size);
  for (int pass = 0; pass < 2; pass++) {
    tMemoryStream input(bytes);
    try {
      if (pass == 0) {
        decodeP96(input);
      } else {
        decodeP96_8(input);
      }
    } catch (const Exception&) {
    }
  }
  return 0;
}
