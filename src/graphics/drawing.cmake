# Colours and geometry, pages and views with their portable and vector backends.
list(APPEND GRAPHICS_SOURCES
  color.cpp)
