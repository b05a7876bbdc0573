#pragma once
// The small interface between the emulated PC and the host: a backend takes the host's input
// (keys as set-1 bytes through the keyboard controller, the pointer through the mouse driver),
// shows the adapter's picture and plays the audio output. The program's per-frame idle call
// (INT 28h) is where a backend presents and reads its input.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace dustup::platform {

class tShotWriter;

// A gamepad's inputs as the game binds them: the D-pad and the left stick both steer; the face
// buttons by their place (south is A on an Xbox pad, Cross on a PlayStation one). Start held for a
// second is an input of its own.
enum tPadButton : uint8_t {
  pbNone, pbUp, pbDown, pbLeft, pbRight, pbSouth, pbEast, pbWest, pbNorth,
  pbLeftShoulder, pbRightShoulder, pbStart, pbStartHeld, pbButtonCount
};
// The key (set-1 code, 0 for none) each input of a pad holds.
using tPadKeys = std::array<uint16_t, pbButtonCount>;

// Which pad drives whom. With one player every pad drives player 1; with two, a lone pad drives
// player 2 (player 1 keeps the keyboard), and of two or more the first one plugged in drives
// player 1 and the others player 2.
struct tPadPlan {
  int32_t players = 1;
  std::array<tPadKeys, 2> keys{};  // by player
};
// The player (0 or 1) the pad at `order` (0: the first one plugged in) of `pads` drives.
int32_t padPlayer(const tPadPlan& plan, int32_t order, int32_t pads);

class tBackend {
 public:
  virtual ~tBackend() = default;
  virtual std::string name() const = 0;
  // One frame has ended: show the picture, deliver new input, pace the loop.
  virtual void frame() = 0;
  // Deliver pending input only; for code that waits on device state.
  virtual void pumpEvents() = 0;
  // Show the adapter's picture again between frames, for a program that holds its frame (a
  // network game waiting for the other player); a backend without a window ignores it.
  virtual void present() {}
  // The run ends: last screenshots, devices closed. Called once, before destruction.
  virtual void close() {}
  // The window fills the screen (Alt+Enter and F11 toggle it); false without a window.
  virtual bool fullscreen() const { return false; }
  // The window's icon, width x height 0xAARRGGBB pixels; a backend without a window ignores it.
  virtual void setIcon(int /*width*/, int /*height*/, const uint32_t* /*pixels*/) {}
  // The writer of the run's pictures (--screenshot, --shots); none for a backend without one.
  virtual tShotWriter* shotWriter() { return nullptr; }
  // What the pads play from now on; a pad whose keys change lets go of the old ones first.
  virtual void setPadPlan(const tPadPlan& /*plan*/) {}
};

// Makes `backend` current (closing and freeing the one before); nullptr removes it.
void setBackend(std::unique_ptr<tBackend> backend);
tBackend* currentBackend();

// INT 28h, the idle call: the current backend's frame, with the platform lock not held.
void idleCall();
void pumpEvents();
void presentAgain();

}  // namespace dustup::platform
