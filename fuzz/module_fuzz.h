#pragma once
// What the two module harnesses do with a song that loaded: store it and read it back, which
// must give the same bytes when stored again, then play a few seconds of it. The songs are
// stored with the fast LZ4 level: the deepest search would take most of the fuzzing time.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/x96.h"
#include "audio/x96_play.h"
#include "audio_encode/x96_write.h"
#include "foundation/debug.h"
#include "foundation/stream.h"
#include "fuzz_input.h"

inline void exerciseSong(std::unique_ptr<dustup::tX96Song> song) {
  using namespace dustup;
  for (tX96SampleCoding coding : {scRaw, scLz4Delta}) {
    tMemoryStream first;
    try {
      saveX96(*song, first, {coding, 2, lzFast});
    } catch (const tValueError&) {
      break;  // a song the format cannot hold (the writer says why)
    }
    first.seek(0);
    std::unique_ptr<tX96Song> back = loadX96(first);
    tMemoryStream second;
    saveX96(*back, second, {coding, 2, lzFast});
    if (first.bytes() != second.bytes()) std::abort();
  }
  constexpr int kSeconds = 2;
  tX96Player player(song.get(), false, 44100);
  std::vector<tStereoFrame> block(1024);
  for (int i = 0; i < kSeconds * 44100 / 1024; i++) player.render(block.data(), 1024);
}

// One harness input: read by `load` (a refusal ends the input), then exercised as above.
template <class Load>
int fuzzModule(const uint8_t* data, size_t size, Load load) {
  using namespace dustup;
  if (!acceptFuzzInput(size)) return 0;
  tMemoryStream input(tBytes(data, data + size));
  std::unique_ptr<tX96Song> song;
  try {
    song = load(input);
  } catch (const Exception&) {
    return 0;
  }
  exerciseSong(std::move(song));
  return 0;
}
