# Colours and geometry, pages and views with their portable and vector backends, polygons,
# 8-bit pages, templates, sprites and fonts.
list(APPEND GRAPHICS_SOURCES
  color.cpp
  graph32.cpp
  graph32_ref.cpp
  graph32_sse2.cpp
  poly.cpp
  graph8.cpp
  template.cpp
  sprite.cpp
  font.cpp)
