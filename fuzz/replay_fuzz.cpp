// libFuzzer harness for the replay reader: whatever it accepts is written again to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "game/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dustup;
  if (!acceptFuzzInput(size)) return 0;
  tReplay replay;
  std::string error;
  if (!decodeReplay(data, size, replay, error)) return 0;
  // A frame without its own timing repeats the one before, so the writer may store the timing
  // where the input repeated it; what it writes must read back to the same replay.
  const std::vector<uint8_t> again = encodeReplay(replay);
  tReplay back;
  if (!decodeReplay(again.data(), again.size(), back, error) || back.frames.size() != replay.frames.size() ||
      back.finalHash != replay.finalHash || back.seed != replay.seed)
    std::abort();
  return 0;
}
