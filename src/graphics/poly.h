#pragma once
// Convex quadrilaterals filled from a rectangle of a source page, one span per row, stepping
// through the source in 16.16 fixed point. Rotated and mirrored sprites are drawn this way.
#include <cstdint>

#include "graphics/graph32.h"

namespace dustup {

// A source position in 16.16 fixed point (pixels x 65536).
struct tTexPoint {
  int32_t u = 0, v = 0;
};

// Per-row state of one quad; rows are page rows 0..kRows-1.
class tScanLines {
 public:
  static constexpr int32_t kRows = 1024;
  struct tRowEdges {
    int32_t left, right;
  };
  struct tRowTexture {
    tTexPoint left, right;
  };

  tRowEdges edges[kRows];
  tRowTexture texture[kRows];
  tRect bounds;  // the quad's bounding box inside the clip; all zero when nothing is drawn

  // Points in page coordinates.
  void BeginQuad(const tView& view, tPoint p1, tPoint p2, tPoint p3, tPoint p4);
  void AddEdge(const tView& view, tPoint a, tPoint b, tTexPoint ta, tTexPoint tb);
  void ScanQuad(const tView& view, tPoint p1, tPoint p2, tPoint p3, tPoint p4, tTexPoint t1,
                tTexPoint t2, tTexPoint t3, tTexPoint t4);
};

// The module's single table; drawing is single-threaded.
void initPoly();
void closePoly();

// Draws srcRect of src onto the quad p1..p4 (view coordinates): p1 gets the rect's top-left,
// p2 its top-right, p3 its bottom-right, p4 its bottom-left. A 256 x 256 source is blended and
// wraps; any other source is copied as it is, alpha included. The view's draw mode, tint and
// filter play no part.
void DrawTexturedQuad(const tView& view, const tPage& src, const tRect& srcRect, tPoint p1,
                      tPoint p2, tPoint p3, tPoint p4);

// The same pixels and change as DrawTexturedQuad of the corners (p.x + w - 1, p.y), p,
// (p.x, p.y + h - 1), (p.x + w - 1, p.y + h - 1): srcRect mirrored left to right with its
// top-left at p, drawn row by row without the scan table.
void DrawMirroredRect(const tView& view, const tPage& src, const tRect& srcRect, tPoint p);

}  // namespace dustup
