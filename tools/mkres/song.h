#pragma once
// The game's music as tracker songs composed in code: synthesised instruments and patterns with
// the usual tracker effects, every instrument in its own place between the speakers. Each song
// has an intro that plays once and a body that loops from the restart position. The title is a
// calm groove (clap, offbeat bass, pads, plucks, a soft lead); the battle has a tempo, form and
// instruments of its own (a growling bass, chord stabs, a pulse lead, toms and a ride).
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/x96.h"

namespace dustup::mkres {

enum tTrack { tkTitle, tkBattle };

// The form of a song: tempo and speed (a tick lasts 2.5 / tempo seconds, a row `speed` ticks,
// four rows a beat), the rows of its intro (played once) and of its looping body, and a quiet bar
// and a loud one of the body (the break and the drop after it). The body lasts a whole number of
// 1024-frame blocks, so the rendered loop joins without a partial block.
struct tSongForm {
  int tempo;
  int speed;
  int introRows;
  int bodyRows;
  int breakBar;
  int dropBar;
  int tickFrames() const { return 44100 * 5 / 2 / tempo; }
  int rowFrames() const { return speed * tickFrames(); }
  int introFrames() const { return introRows * rowFrames(); }
  int loopFrames() const { return bodyRows * rowFrames(); }
};

// The title: 125 beats a minute, eight four-bar sections. The battle: 147 beats a minute, twelve
// sections of its own.
const tSongForm& songForm(tTrack track);

// The player's master volume for the rendering: quiet enough that every channel at once never
// reaches full scale.
constexpr int kSongMasterVolume = 120;

std::unique_ptr<tX96Song> buildSong(tTrack track);

// One pass of the song's looping body as the player plays it the second time round (the first
// pass's tails ringing in), interleaved stereo, form.loopFrames() frames: played in a loop it
// runs on exactly as the song does.
std::vector<int16_t> renderSongLoop(tX96Song& song, const tSongForm& form);

}  // namespace dustup::mkres
