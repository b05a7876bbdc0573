#pragma once
// A note over the picture that only the adapter sees: drawn over a copy of the part of the
// presented picture it covers and sent to video memory from there, so that the canvas, the layer
// presented over it and every fingerprint read from them stay as the frame left them. The next
// Flip sends the picture's own pixels again where they change; a note that should stay is shown
// again after every Flip.

#include <memory>

#include "graphics/graph32.h"

namespace dustup {

class tScreen;

class tScreenNote {
 public:
  // The screen outlives the note.
  explicit tScreenNote(tScreen& screen);
  ~tScreenNote();
  tScreenNote(const tScreenNote&) = delete;
  tScreenNote& operator=(const tScreenNote&) = delete;

  // Copies `rect` of the presented picture, lets `draw` draw over the copy through a view of the
  // canvas's size, and sends the rect to video memory.
  template <class tDraw>
  void Show(const tRect& rect, tDraw&& draw) {
    draw(copy(rect));
    send(rect);
  }

 private:
  tScreen& screen;
  std::unique_ptr<tPage> page;  // of the canvas's size, made at the first note
  tView copy(const tRect& rect);
  void send(const tRect& rect);
};

}  // namespace dustup
