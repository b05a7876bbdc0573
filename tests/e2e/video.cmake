# The program run headless: the last frame as PNG, every K-th frame, a script's Escape.
if(TARGET dustup)
  dustup_test(video_e2e_tests SOURCES video_e2e_test.cpp DEPS PNG::PNG)
  add_dependencies(video_e2e_tests dustup)
endif()
