#pragma once
// Pictures for people: the sheet with its grid and frame numbers, the fonts, the title, the
// template source, a waveform of every sound, and for each music track a spectrogram and the
// rendering as a WAVE file.
#include <string>

namespace dustup::mkres {

struct tAssets;

// Writes the PNGs into dir (which must exist) and returns how many were written. resDir holds
// the written res files: the fonts are shown as the game loads them from there.
int writePreviews(const tAssets& assets, const std::string& dir, const std::string& resDir);

}  // namespace dustup::mkres
