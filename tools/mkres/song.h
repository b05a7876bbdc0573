#pragma once
// The game's music as tracker songs composed in code: synthesised instruments (drums, bass,
// lead, pad, pluck) and patterns with the usual tracker effects. Each song has an intro that
// plays once and a body of eight four-bar patterns that loops from the restart position.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/x96.h"

namespace dustup::mkres {

enum tTrack { tkTitle, tkBattle };

// 125 beats per minute at 6 ticks per row: 882 frames a tick, so the looping body of 8 × 64
// rows lasts 3,072 ticks, a whole number of 1024-frame blocks.
constexpr int kSongTempo = 125;
constexpr int kSongSpeed = 6;
constexpr int kSongTickFrames = 44100 * 5 / 2 / kSongTempo;
constexpr int kSongBodyRows = 8 * 64;
constexpr int kSongLoopFrames = kSongBodyRows * kSongSpeed * kSongTickFrames;

// The intro's rows: its pattern breaks off half way.
constexpr int kSongIntroRows = 32;
// The player's master volume for the rendering: quiet enough that ten channels at once never
// reach full scale.
constexpr int kSongMasterVolume = 120;

std::unique_ptr<tX96Song> buildSong(tTrack track);

// One pass of the song's looping body as the player plays it the second time round (the first
// pass's tails ringing in), interleaved stereo, kSongLoopFrames frames: played in a loop it runs
// on exactly as the song does.
std::vector<int16_t> renderSongLoop(tX96Song& song);

}  // namespace dustup::mkres
