# The game played whole: the demonstration, the way into a battle, the helicopter's weapons and
# repeatable seeded runs.
if(TARGET dustup)
  dustup_test(game_e2e_tests SOURCES game_e2e_test.cpp DEPS PNG::PNG)
  add_dependencies(game_e2e_tests dustup)
  if(TARGET resources)
    add_dependencies(game_e2e_tests resources)
  endif()
endif()
# Seeded runs of the scripts in runs/ held to stored fingerprints.
if(TARGET dustup)
  dustup_test(regression_runs_tests SOURCES regression_runs_test.cpp DEPS PNG::PNG)
  target_compile_definitions(regression_runs_tests PRIVATE DUSTUP_RUNS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/runs")
  add_dependencies(regression_runs_tests dustup)
  if(TARGET resources)
    add_dependencies(regression_runs_tests resources)
  endif()
endif()
