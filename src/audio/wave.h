#pragma once
// RIFF WAVE files: linear PCM (8 or 16 bits) and IMA ADPCM, mono or stereo, at 44,100 Hz.

#include <memory>
#include <string>

#include "audio/sound.h"
#include "foundation/stream.h"

namespace dustup {

// Parses a whole WAVE file from the stream (which starts at position 0) into a new sound.
std::unique_ptr<tSound> readWave(tStream& input, const std::string& name);
// The "wav" resource loader.
std::unique_ptr<tResource> loadWave(const std::string& fileName);
// Writes a sound as a PCM WAVE file at 44,100 Hz (8-bit data as stored, i.e. unsigned).
void writeWave(const tSound& sound, tStream& output);
// The 44 bytes before the data of a WAVE whose data chunk holds dataSize bytes (an odd size is
// followed by a pad byte), for a writer that streams the data itself.
void writeWaveHeader(tSoundFormat format, uint32_t dataSize, tStream& output);

void initWave();

}  // namespace dustup
