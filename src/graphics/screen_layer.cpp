#include "graphics/screen_layer.h"

#include "graphics/screen.h"

namespace dustup {

namespace {

// The two rects touch a common cell.
bool shareCells(const tRect& a, const tRect& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  return (a.x >> 3) <= ((b.x + b.w - 1) >> 3) && (b.x >> 3) <= ((a.x + a.w - 1) >> 3) &&
         (a.y >> 3) <= ((b.y + b.h - 1) >> 3) && (b.y >> 3) <= ((a.y + a.h - 1) >> 3);
}

}  // namespace

tScreenLayer::tScreenLayer(tScreen& s, tComposeRun c, void* x) : screen(&s), compose(c), context(x) {}

tScreenLayer::~tScreenLayer() {
  // The screen must not go on sending a layer that is gone.
  if (page && screen->presented == page.get()) screen->presented = nullptr;
}

void tScreenLayer::Show(bool s) {
  if (s && !page) page = std::make_unique<tPage>(screen->CanvasWidth(), screen->CanvasHeight());
  shown = s;
  screen->presented = s ? page.get() : nullptr;
  // Every cell is composed or sent afresh: the layer starts from nothing, or the screen goes
  // back to showing the canvas.
  screen->MarkChanged(screen->CanvasBounds(), 3);
}

void tScreenLayer::composeSentCells() {
  const tPage& canvas = *screen->canvas;
  // Only the cells to be sent have changed in the canvas (restored at the Clear or drawn since);
  // every other cell of the layer still holds this frame's picture.
  const tRect bounds = screen->CanvasBounds();
  const int32_t rows = (bounds.h + 7) / 8;
  for (int32_t cy = 0; cy < rows; ++cy) {
    int32_t cells = 0;
    for (int32_t cx = screen->NextRun(cy, 0, cfSend, cells); cells > 0;
         cx = screen->NextRun(cy, cx + cells, cfSend, cells)) {
      tRect run = Rect(cx * 8, cy * 8, cells * 8, 8);
      Intersect(run, bounds);
      compose(context, *page, canvas, run);
    }
  }
}

void tScreenLayer::chooseKept() {
  // The canvas changed under the rect since it was composed.
  auto canvasChanged = [&](const tRect& rect) {
    tRect r = rect;
    Intersect(r, screen->CanvasBounds());
    if (r.isEmpty()) return false;
    for (int32_t cy = r.y >> 3; cy <= (r.y + r.h - 1) >> 3; ++cy)
      for (int32_t cx = r.x >> 3; cx <= (r.x + r.w - 1) >> 3; ++cx)
        if ((screen->CellFlags(cx, cy) & (cfSend | cfCanvasKept)) == cfSend) return true;
    return false;
  };
  // A piece keeps its picture when it looks the same and nothing but its own drawing touched
  // its cells since: not the canvas, no other piece, nothing drawn over the pieces.
  for (size_t i = 0; i < pieces.size(); ++i) {
    tPiece& p = pieces[i];
    p.kept = p.drawn && p.same && !shareCells(p.marked, othersMarked) && !canvasChanged(p.marked);
    for (size_t j = 0; j < pieces.size() && p.kept; ++j)
      if (j != i && shareCells(p.marked, pieces[j].marked)) p.kept = false;
  }
  othersMarked = tRect{};
  for (tPiece& p : pieces) {
    if (p.kept) {
      screen->KeepLayered(p.marked);
    } else if (!p.marked.isEmpty()) {
      // Its last picture goes: the cells are composed afresh.
      screen->MarkLayered(p.marked);
      p.marked = tRect{};
      p.drawn = false;
    }
  }
}

bool tScreenLayer::tPieceDrawing::starts(void* d, size_t piece) {
  tPieceDrawing& drawing = *static_cast<tPieceDrawing*>(d);
  std::vector<tPiece>& pieces = drawing.layer.pieces;
  if (piece >= pieces.size()) pieces.resize(piece + 1);
  tPiece& p = pieces[piece];
  if (p.kept) return false;
  drawing.current = int32_t(piece);
  p.marked = tRect{};
  p.drawn = true;
  return true;
}

tView tScreenLayer::pieceView(tPieceDrawing& drawing) {
  tView view = screen->LayerView(*page);
  view.listener = tChangeListener{[](void* d, const tRect& r, uint8_t) {
                                    tPieceDrawing& drawing = *static_cast<tPieceDrawing*>(d);
                                    tScreenLayer& layer = drawing.layer;
                                    layer.screen->MarkLayered(r);
                                    Unite(drawing.current >= 0 ? layer.pieces[size_t(drawing.current)].marked
                                                               : layer.othersMarked,
                                          r);
                                    for (size_t j = size_t(drawing.current + 1); j < layer.pieces.size(); ++j)
                                      if (layer.pieces[j].kept && shareCells(layer.pieces[j].marked, r))
                                        drawing.crossed = true;
                                  },
                                  &drawing};
  return view;
}

void tScreenLayer::redrawAll() {
  for (tPiece& p : pieces) {
    if (p.kept) screen->MarkLayered(p.marked);
    p.kept = false;
  }
  composeSentCells();
}

tView tScreenLayer::View() {
  tView v = screen->LayerView(*page);
  v.listener = tChangeListener{[](void* layer, const tRect& r, uint8_t) {
                                 tScreenLayer& l = *static_cast<tScreenLayer*>(layer);
                                 l.screen->MarkLayered(r);
                                 Unite(l.othersMarked, r);
                               },
                               this};
  return v;
}

}  // namespace dustup
