#pragma once
// The headless backend: no window and no audio device. Input comes from a script of timed
// events, and frames can be written as PNG screenshots.
//
// Input script, one event a line ('#' starts a comment):
//   <frame> down <key>       key pressed: a name ("Space", "A", "Left", "F12") or a scan code
//   <frame> up <key>         key released
//   <frame> tap <key>        pressed at <frame>, released one frame later
//   <frame> mouse <x> <y>    pointer at pixel (x, y) of the picture
//   <frame> buttons <mask>   mouse buttons: bit 0 left, bit 1 right, bit 2 middle
//   <frame> quit             the break request
// Frame numbers count the idle calls: the events of frame N are delivered in the N-th idle call
// (that is, at the end of the frame with index N - 1), those of frame 0 with frame 1's.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/backend.h"
#include "platform/shots/shots.h"

namespace dustup::platform {

struct tScriptEvent {
  enum tKind : uint8_t { seKeyDown, seKeyUp, seMouse, seButtons, seQuit };
  uint32_t frame = 0;
  tKind kind = seQuit;
  uint16_t code = 0;  // scan code, or the button mask
  int32_t x = 0, y = 0;
};

// Parses a script; on failure returns false with `error` naming the line.
bool parseInputScript(const std::string& text, std::vector<tScriptEvent>& events,
                      std::string& error);

struct tHeadlessOptions {
  std::vector<tScriptEvent> events;
  std::string screenshot;   // the last frame goes here as PNG at close; empty: none
  std::string shotsFolder;  // every `every`-th frame goes here as PNG; empty: none
  uint32_t every = 1;
};

class tHeadlessBackend : public tBackend {
 public:
  explicit tHeadlessBackend(tHeadlessOptions options);
  std::string name() const override { return "headless"; }
  void frame() override;
  void pumpEvents() override;
  // No window: the picture goes only to the screenshot of the run's end.
  void present() override { shots_.shown(); }
  void close() override;

  // Files written so far (shots and the final screenshot).
  const std::vector<std::string>& written() const { return shots_.written(); }
  tShotWriter* shotWriter() override { return &shots_; }

 private:
  void deliver(uint32_t upToFrame);

  tHeadlessOptions options_;
  tShotWriter shots_;
  size_t next_ = 0;
  uint32_t frames_ = 0;
};

}  // namespace dustup::platform
