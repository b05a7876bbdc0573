/*
 * Names the vector types used for bytes, 32-bit values and strings, with a helper that appends a
 * string.
 */
#pragma once
// Growable arrays of basic values.
#include <cstdint>
#include <string>
#include <vector>

namespace dustup {

using tBytes = std::vector<uint8_t>;
using tDWords = std::vector<uint32_t>;
using tInt32s = std::vector<int32_t>;
using tStrings = std::vector<std::string>;

inline void appendString(tStrings& array, const std::string& text) { array.push_back(text); }

}  // namespace dustup
