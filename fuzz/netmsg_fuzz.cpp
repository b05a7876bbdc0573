// libFuzzer harness for the network messages: whatever the reader accepts is written again to
// the same bytes, and handed to the lockstep as the peer's, which must refuse what is out of
// turn without failing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "net/lockstep.h"
#include "net/net_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dustup;
  if (!acceptFuzzInput(size)) return 0;
  // The input is a run of messages, each after a length byte.
  tLockstep lockstep(3, 60);
  int64_t frame = 0, sent = -1;
  // This side moves on whenever it can, its own keys empty and its fingerprints 0.
  auto moveOn = [&] {
    for (;;) {
      while (sent < frame) lockstep.localKeys(++sent, {});
      if (!lockstep.ready(frame)) return;
      std::vector<uint8_t> local, remote;
      lockstep.takeNext(local, remote);
      if (lockstep.isHashFrame(frame)) lockstep.localHash(frame, 0);
      frame++;
    }
  };
  moveOn();
  for (size_t at = 0; at < size;) {
    const size_t n = std::min<size_t>(data[at], size - at - 1);
    const uint8_t* bytes = data + at + 1;
    at += 1 + n;
    tNetMessage message;
    std::string error;
    if (!decodeNetMessage(bytes, n, message, error)) continue;
    const std::vector<uint8_t> again = encodeNetMessage(message);
    if (again != std::vector<uint8_t>(bytes, bytes + n)) std::abort();
    lockstep.receive(message, frame);
    moveOn();
  }
  return 0;
}
