# The screen presenter and the VGA/VESA drivers.
list(APPEND GRAPHICS_SOURCES
  vga_driver.cpp
  vesa_driver.cpp
  screen.cpp
)
