/*
 * Moves test data between byte vectors, memory streams and 16-bit samples, and judges decoded
 * sound by its distance from the original. The macro compares the whole message, so a changed
 * wording fails a test.
 */
#pragma once
// Small helpers shared by the audio tests.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "foundation/stream.h"

// Runs `statement`, which must raise `type` with exactly `text` as its message.
#define EXPECT_THROW_MESSAGE(statement, type, text)                        \
  do {                                                                     \
    try {                                                                  \
      statement;                                                           \
      ADD_FAILURE() << #statement " raised nothing";                       \
    } catch (const type& e) {                                              \
      EXPECT_EQ(std::string(e.message), std::string(text)) << #statement;  \
    }                                                                      \
  } while (0)

namespace dustup::test {

// Writing leaves the position at the end, so the stream is rewound for its reader. An empty vector
// skips the write, since its data() may be null.
inline std::unique_ptr<tMemoryStream> memoryStreamOf(const std::vector<uint8_t>& bytes) {
  auto s = std::make_unique<tMemoryStream>();
  if (!bytes.empty()) s->writeBlock(bytes.data(), uint32_t(bytes.size()));
  s->seek(0);
  return s;
}

// Copies the whole content whatever the current position is, and leaves the stream as it was.
inline std::vector<uint8_t> bytesOf(tMemoryStream& s) {
  return std::vector<uint8_t>(s.data, s.data + s.size);
}

inline const int16_t* samples(const tSound& s) { return reinterpret_cast<const int16_t*>(s.data); }
inline int16_t* samples(tSound& s) { return reinterpret_cast<int16_t*>(s.data); }

// Signal-to-noise ratio in dB of `decoded` against `original` (same number of values).
inline double snrDb(const int16_t* original, const int16_t* decoded, size_t count) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < count; i++) {
    double d = double(original[i]) - double(decoded[i]);
    signal += double(original[i]) * double(original[i]);
    noise += d * d;
  }
  // Identical input would divide by zero, so it gets a fixed 200 dB, which passes any realistic
  // threshold.
  if (noise == 0) return 200.0;
  return 10.0 * std::log10(signal / noise);
}

}  // namespace dustup::test
