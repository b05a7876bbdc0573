# What a new player meets: faults found in play (debug pictures, console messages, pictures taken
# with a window) and the port's own drawings over the game picture.
if(TARGET dustup)
  dustup_test(play_e2e_tests SOURCES play_e2e_test.cpp DEPS dustup_formats dustup_graphics PNG::PNG)
  add_dependencies(play_e2e_tests dustup)
  if(TARGET resources)
    add_dependencies(play_e2e_tests resources)
  endif()
endif()
