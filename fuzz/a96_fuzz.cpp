// libFuzzer harness for the A96 reader: the bytes as a whole file (header, directory, frames,
// streaming and whole-file decode) and as a header-less stream of both types.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/a96.h"
#include "foundation/debug.h"
#include "fuzz_input.h"
#include "foundation/stream.h"

namespace {

void readSome(dustup::tLA96Reader& reader, int frames) {
  std::vector<dustup::tStereoFrame> out(dustup::kA96FrameSize);
  for (int i = 0; i < frames; i++) reader.readFrame(out.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dustup;
  if (!acceptFuzzInput(size)) return 0;
  tMemoryStream input(tBytes(data, data + size));
  try {
    input.seek(0);
    tLA96Reader reader;
    reader.attach(input);
    // Whole-file decode, bounded so one input cannot ask for gigabytes.
    if (reader.header.sampleCount <= (1 << 22)) (void)reader.decodeAll();
    reader.loop = true;
    reader.seek(size % 7);
    readSome(reader, 8);
  } catch (const Exception&) {
  }
  for (int type : {0, 2}) {
    try {
      input.seek(0);
      tLA96Reader reader;
      reader.openRaw(input, type, int32_t(1 + size * 3));
      readSome(reader, 4);
    } catch (const Exception&) {
    }
  }
  return 0;
}
