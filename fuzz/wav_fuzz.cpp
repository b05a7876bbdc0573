// libFuzzer harness for the WAVE loader (PCM and IMA ADPCM).

#include <cstddef>
#include <cstdint>

#include "audio/wave.h"
#include "foundation/debug.h"
#include "fuzz_input.h"
#include "foundation/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dustup;
  if (!acceptFuzzInput(size)) return 0;
  tMemoryStream input(tBytes(data, data + size));
  try {
    input.seek(0);
    (void)readWave(input, "fuzz.wav");
  } catch (const Exception&) {
  }
  return 0;
}
