#pragma once
// The title while a network game waits for the other side: the title picture, what this side
// waits for and how to give up, in the window from the start. It goes straight to the adapter:
// the canvas is the game's and stays as it is, and nothing here draws from the random
// generators, which a guest's world starts on the host's seed once the two have met. While it is
// up the keys reach nothing but it, so that none is held when the battle starts.

#include <cstdint>
#include <string>

#include "graphics/screen_note.h"

namespace dustup {

class tWaitingScreen {
 public:
  // Shows the screen at once.
  explicit tWaitingScreen(std::string text);
  ~tWaitingScreen();
  tWaitingScreen(const tWaitingScreen&) = delete;
  tWaitingScreen& operator=(const tWaitingScreen&) = delete;

  // Between two steps of the wait: the window's input, the music, the picture shown again now
  // and then. False once the player gave up: Escape, the window closed, Ctrl-C.
  bool pump();

 private:
  std::string text;
  tScreenNote note;
  bool escape = false;
  uint64_t shownAt = 0;  // the time-stamp counter when the picture was last shown
  uint64_t musicAt = 0;  // and when the music was last fed

  void show();
};

}  // namespace dustup
