# Tests of the emulated PC and its backends.
dustup_test(pc_tests SOURCES
  png_writer_test.cpp
  display_test.cpp
  keyboard_controller_test.cpp
  mouse_driver_test.cpp
  dpmi_test.cpp
  headless_test.cpp
  DEPS dustup_platform PNG::PNG)
if(TARGET dustup_sdl)
  dustup_test(sdl_smoke_tests SOURCES sdl_backend_test.cpp DEPS dustup_sdl SYSTEM_LEAKS)
endif()
