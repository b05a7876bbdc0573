#pragma once
// Soft round stamps in sixteen sizes, made once from a grey image and stamped onto pages to draw
// particles.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/resource.h"
#include "graphics/graph32.h"
#include "graphics/graph8.h"

namespace dustup {

class tTemplate : public tResource {
 public:
  static constexpr int32_t kShapes = 16;
  ~tTemplate() override;
  // Shape i is (2i + 2) x (2i + 2); its top-left (2i + 1) x (2i + 1) pixels hold the mask, with
  // coverage 250 at the centre.
  std::array<std::unique_ptr<tPage8>, kShapes> shapes;
  std::unique_ptr<tPage8> source;  // the square grey image the shapes were made from
};

// Stamp modes.
enum tTemplateMode : uint8_t { tmAdd = 0, tmSubtract = 1, tmBlend = 2 };

std::unique_ptr<tTemplate> LoadTemplate(const std::string& fileName);
void BuildShapes(tTemplate& t);
// Weighted root mean square of the source over the box of side size centred on (x, y).
float SampleRms(const tTemplate& t, float x, float y, float size);
// Stamps shape index centred on page position (x, y) in the colour; changed receives the
// rectangle touched (all zero when nothing was). Only the page's bounds clip. The dbMMX backend
// runs the packed routine, which treats all four channels alike; the others the portable one.
void DrawTemplate(const tTemplate& t, tPage& page, int32_t x, int32_t y, uint16_t index,
                  tColor colour, uint8_t mode, tRect& changed,
                  tDrawBackend backend = defaultDrawBackend());

}  // namespace dustup
