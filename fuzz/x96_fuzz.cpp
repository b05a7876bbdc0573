// libFuzzer harness for the X96 loader (all three sample codings): load, store and read back,
// play.

#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"
#include "module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dustup;
  if (!acceptFuzzInput(size)) return 0;
  tMemoryStream input(tBytes(data, data + size));
  std::unique_ptr<tX96Song> song;
  try {
    song = loadX96(input);
  } catch (const Exception&) {
    return 0;
  }
  exerciseSong(std::move(song));
  return 0;
}
