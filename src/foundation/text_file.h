#pragma once
// Whole text files in memory, split into lines that view the loaded bytes without copying.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/types.h"

namespace dustup {

// A view of one line inside the owning buffer.
struct tFastString {
  uint16_t length = 0;
  char head[2] = {0, 0};  // the first two characters, 0 where the line is shorter
  const char* text = nullptr;

  tFastString() = default;
  // Raises when the line is longer than 65535 characters.
  tFastString(const char* start, size_t count);
  std::string toString() const { return std::string(text, length); }
};

using tFastStrings = std::vector<tFastString>;

// Move-only: the line views point into `bytes`.
struct tTextFile {
  tTextFile() = default;
  tTextFile(tTextFile&&) = default;
  tTextFile& operator=(tTextFile&&) = default;
  tTextFile(const tTextFile&) = delete;
  tTextFile& operator=(const tTextFile&) = delete;

  tBytes bytes;
  tFastStrings lines;
  bool tooLong = false;  // a line over 65535 characters stopped the load
};

// CR LF, LF and CR end lines; a Ctrl-Z byte ends the text.
void loadTextFile(const std::string& fileName, tTextFile& file);
// The same split over bytes already in memory (which the record then owns).
void splitTextLines(tBytes bytes, tTextFile& file);

}  // namespace dustup
