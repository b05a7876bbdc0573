#include "game/mode_music.h"

#include <atomic>
#include <utility>

#include "audio/mixer.h"

namespace dustup {

tModeMusic::tModeMusic(std::string title, std::string battle)
    : title_(std::move(title)), battle_(std::move(battle)), playing_(title_) {}

void tModeMusic::enterMode(bool battle) {
  const std::string& file = battle ? battle_ : title_;
  if (file == playing_) return;
  // The track takes over at the next block the decoder writes and fades in there; what is
  // decoded ahead already plays out first.
  queueMusic(file, musicRing().writePos.load(std::memory_order_relaxed));
  playing_ = file;
}

}  // namespace dustup
