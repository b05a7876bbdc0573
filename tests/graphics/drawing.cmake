# Colours, pages and views, polygons, 8-bit pages, templates, sprites and fonts.
dustup_test(graphics_drawing_test SOURCES
  color_test.cpp
  graph32_test.cpp
  poly_test.cpp
  graph8_test.cpp
  template_test.cpp
  sprite_test.cpp
  font_test.cpp
  DEPS dustup_graphics dustup_foundation dustup_platform)
