# Tests of the program body: options, mode and phase rules, the frame loop. The program body
# opens its window through the executable's backend choice; the tests take the one without SDL.
dustup_test(spine_tests SOURCES
  program_test.cpp
  ${PROJECT_SOURCE_DIR}/src/game/window_backend_none.cpp
  DEPS dustup_game)
