#pragma once
// Which track plays in which mode: the title's and the battles' (one file for both when the
// player chose the music). Entering a mode switches to its track through the mixer's queue, so
// it fades in; a mode whose track plays already leaves the music alone.

#include <string>

namespace dustup {

class tModeMusic {
 public:
  // The title's track is the one playing.
  tModeMusic(std::string title, std::string battle);
  void enterMode(bool battle);
  const std::string& playing() const { return playing_; }

 private:
  std::string title_, battle_, playing_;
};

}  // namespace dustup
