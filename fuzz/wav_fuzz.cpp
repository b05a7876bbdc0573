// libFuzzer harness for the WAVE loader (PCM and IMA ADPCM).

#include <cstddef>
#include <cstdint>

#include "audio/wave.h"
#include "foundation/debug.h"
#include "foundation/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dustup;
  if (size > (1u << 20)) return 0;
  // Rejected inputs raise logged errors by the million: keep them off the console.
  static const bool quiet = (setScreenLogLevel(255), true);
  (void)quiet;
  tMemoryStream input;
  if (size > 0) input.writeBlock(data, uint32_t(size));
  try {
    input.seek(0);
    (void)readWave(input, "fuzz.wav");
  } catch (const Exception&) {
  }
  return 0;
}
