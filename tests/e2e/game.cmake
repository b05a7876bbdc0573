# The game played whole: the demonstration, the way into a battle, the helicopter's weapons and
# repeatable seeded runs.
if(TARGET dustup)
  dustup_test(game_e2e_tests SOURCES game_e2e_test.cpp DEPS PNG::PNG)
  add_dependencies(game_e2e_tests dustup)
  if(TARGET resources)
    add_dependencies(game_e2e_tests resources)
  endif()
endif()
