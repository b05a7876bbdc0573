# Tests of the program body: options, mode and phase rules, the frame loop, the title's layer.
# The program body opens its window through the executable's backend choice; the tests take the
# one without SDL.
dustup_test(spine_tests SOURCES
  program_test.cpp
  title_layer_test.cpp
  ${PROJECT_SOURCE_DIR}/src/game/window_backend_none.cpp
  DEPS dustup_game)
# The title's layer test runs the game with the res/ folder the build makes.
if(TARGET resources)
  add_dependencies(spine_tests resources)
endif()
