// libFuzzer harness for the A96 reader: the bytes as a whole file (header, directory, frames,
// streaming and whole-file decode) and as a header-less stream of both types. A transform stream
// is decoded twice, on the decoder's vector and plain paths, which must agree.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/a96.h"
#include "audio/a96_v3.h"
#include "foundation/debug.h"
#include "fuzz_input.h"
#include "foundation/stream.h"

namespace {

void readSome(dustup::tLA96Reader& reader, int frames, std::vector<dustup::tStereoFrame>* kept = nullptr) {
  std::vector<dustup::tStereoFrame> out(dustup::kA96FrameSize);
  for (int i = 0; i < frames; i++) {
    reader.readFrame(out.data());
    if (kept != nullptr) kept->insert(kept->end(), out.begin(), out.end());
  }
}

// The whole file decoded, then a seek and some looped frames: the samples and the refusal, if
// any. A transform stream takes the decoder's vector or plain paths; transform says it was one.
std::string wholeFile(dustup::tMemoryStream& input, size_t size, bool vectorPaths, bool& transform) {
  using namespace dustup;
  std::string samples, refusal;
  try {
    input.seek(0);
    tLA96Reader reader;
    reader.attach(input);
    transform = reader.transformDecoder != nullptr;
    if (transform) reader.transformDecoder->setVectorPaths(vectorPaths);
    // Whatever the header claims, as the a96 tool and the game decode it: an input that asks
    // for more memory than its bytes can fill is found by the fuzzer's memory limit.
    const std::unique_ptr<tSound> sound = reader.decodeAll();
    samples.assign(reinterpret_cast<const char*>(sound->data), sound->byteSize());
    reader.loop = true;
    reader.seek(int32_t(size % 7));
    std::vector<tStereoFrame> frames;
    readSome(reader, 8, &frames);
    samples.append(reinterpret_cast<const char*>(frames.data()), frames.size() * sizeof(tStereoFrame));
  } catch (const Exception& e) {
    refusal = e.message;
  }
  return samples + '\0' + refusal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dustup;
  if (!acceptFuzzInput(size)) return 0;
  tMemoryStream input(tBytes(data, data + size));
  bool transform = false;
  const std::string vector = wholeFile(input, size, true, transform);
  // The transform decoder's vector paths must give what its plain paths give, refusals too.
  bool again = false;
  if (transform && wholeFile(input, size, false, again) != vector) __builtin_trap();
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
