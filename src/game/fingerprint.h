#pragma once
// Fingerprints of a run: of the last picture, of the terrain's cells, and of both for a replay.
#include <cstddef>
#include <cstdint>
#include <string>

namespace dustup {

// FNV-1a over bytes: a short fingerprint that changes with any one of them.
uint64_t fingerprint(const void* data, size_t size, uint64_t hash = 14695981039346656037ull);
// The last frame's picture as the screen presents it (the canvas, or the title's layer over it;
// before the pointer is laid over it).
uint64_t pictureFingerprint();
uint64_t terrainFingerprint();
// What a replay compares: the terrain and the picture, which shows every object of the world.
uint64_t worldFingerprint();
// The picture and the terrain's cells, for comparing seeded runs with stored results; raises
// tIOError when the file cannot be written.
void writeSummary(const std::string& fileName);

}  // namespace dustup
