#pragma once
// The small interface between the emulated PC and the host: a backend takes the host's input
// (keys as set-1 bytes through the keyboard controller, the pointer through the mouse driver),
// shows the adapter's picture and plays the audio output. The program's per-frame idle call
// (INT 28h) is where a backend presents and reads its input.

#include <cstdint>
#include <memory>
#include <string>

namespace dustup::platform {

class tShotWriter;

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
  // The window's icon, width x height 0xAARRGGBB pixels; a backend without a window ignores it.
  virtual void setIcon(int /*width*/, int /*height*/, const uint32_t* /*pixels*/) {}
  // The writer of the run's pictures (--screenshot, --shots); none for a backend without one.
  virtual tShotWriter* shotWriter() { return nullptr; }
};

// Makes `backend` current (closing and freeing the one before); nullptr removes it.
void setBackend(std::unique_ptr<tBackend> backend);
tBackend* currentBackend();

// INT 28h, the idle call: the current backend's frame, with the platform lock not held.
void idleCall();
void pumpEvents();
void presentAgain();

}  // namespace dustup::platform
