#pragma once
// The entropy-coding profiles of the A96 transform mode as the program stores them: the three
// profiles' bytes delta-coded (each byte minus the one before it) and then LZ4-compressed. The
// defining source file is written by tools/a96tables and committed; do not edit it by hand.
#include <cstdint>

namespace dustup {

extern const uint8_t kA96ProfileBlob[];
extern const uint32_t kA96ProfileBlobSize;

}  // namespace dustup
