# Tests of the video set-up.
dustup_test(video_setup_tests SOURCES video_setup_test.cpp
  DEPS dustup_game dustup_graphics dustup_foundation dustup_platform)
