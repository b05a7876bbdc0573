# Tests of the screen presenter and the video drivers, on emulated adapters.
dustup_test(video_tests SOURCES
  vga_driver_test.cpp
  vesa_driver_test.cpp
  screen_test.cpp
  DEPS dustup_graphics dustup_foundation dustup_platform)
