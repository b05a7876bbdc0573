#pragma once
// A layer the screen presents in place of its canvas: a page of the canvas's size, composed from
// the canvas again only in the cells to be sent, with pictures drawn over it. The pictures are
// pieces, told apart by their index (the children of a user interface, in drawing order): a
// piece that looks as it did keeps its pixels in the layer from frame to frame while nothing
// else reached its cells, and is neither drawn nor sent again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/graph32.h"

namespace dustup {

class tScreen;

class tScreenLayer {
 public:
  // Composes `run` (one row of cells, clipped to the canvas) from the canvas into the layer.
  using tComposeRun = void (*)(void* context, tPage& layer, const tPage& canvas, const tRect& run);
  // Whether the piece of this index is to be drawn now (false: it keeps its pixels).
  using tPieceTest = bool (*)(void* context, size_t piece);

  // The screen outlives the layer.
  tScreenLayer(tScreen& screen, tComposeRun compose, void* context);
  ~tScreenLayer();
  tScreenLayer(const tScreenLayer&) = delete;
  tScreenLayer& operator=(const tScreenLayer&) = delete;

  // Shown, the screen presents the layer; either way every cell is composed or sent afresh.
  void Show(bool shown);
  bool Shown() const { return shown; }
  // What the screen presents while the layer is shown; null while it is not.
  const tPage* Page() const { return shown ? page.get() : nullptr; }

  // Once a frame, after the canvas is drawn: which pieces keep their pixels (of the `pieces`,
  // those for which looksTheSame(index) holds and whose cells nothing else touched since they
  // were drawn), then the composing of every cell to be sent. The layer is shown first if it
  // is not.
  template <class F>
  void Compose(size_t pieces, const F& looksTheSame) {
    if (!shown) Show(true);
    this->pieces.resize(std::max(pieces, this->pieces.size()));
    for (size_t i = 0; i < this->pieces.size(); ++i) this->pieces[i].same = i < pieces && looksTheSame(i);
    chooseKept();
    composeSentCells();
  }
  // Draws the pieces: draw(view, test, context) draws into the view every piece for which
  // test(context, index) holds, in the order of their indexes; what it draws before the first
  // test belongs to no piece. It is called a second time, to draw every piece over freshly
  // composed cells, in the rare frame where a drawing reached the cells of a kept piece drawn
  // after it.
  template <class F>
  void DrawPieces(const F& draw) {
    tPieceDrawing drawing{*this};
    tView view = pieceView(drawing);
    draw(const_cast<const tView&>(view), &tPieceDrawing::starts, static_cast<void*>(&drawing));
    if (!drawing.crossed) return;
    redrawAll();
    drawing.current = -1;
    draw(const_cast<const tView&>(view), &tPieceDrawing::starts, static_cast<void*>(&drawing));
  }
  // A view of the layer for what is drawn over the pieces (fades, an overlay): its cells are
  // composed afresh in the next frame and no piece there keeps its pixels.
  tView View();

 private:
  struct tPiece {
    bool drawn = false;  // its last picture is in the layer
    tRect marked{};      // the canvas rect that picture lies in
    bool same = false;   // looks as last drawn
    bool kept = false;
  };
  // What the listener of the pieces' view and their test share.
  struct tPieceDrawing {
    tScreenLayer& layer;
    int32_t current = -1;  // the piece drawing now, -1 none
    bool crossed = false;  // a drawing reached the cells of a kept piece drawn after it
    static bool starts(void* drawing, size_t piece);
  };

  tScreen* screen;
  tComposeRun compose;
  void* context;
  std::unique_ptr<tPage> page;
  bool shown = false;
  std::vector<tPiece> pieces;
  tRect othersMarked{};  // what was drawn into the layer outside the pieces since

  void chooseKept();
  void composeSentCells();
  tView pieceView(tPieceDrawing& drawing);
  void redrawAll();
};

}  // namespace dustup
