# The user interface in the program's pictures: the battle's weapon panels and the title's labels,
# compared with texts drawn with the game's own font.
if(TARGET dustup)
  dustup_test(hud_e2e_tests SOURCES hud_e2e_test.cpp DEPS dustup_formats dustup_graphics PNG::PNG)
  add_dependencies(hud_e2e_tests dustup)
  if(TARGET resources)
    add_dependencies(hud_e2e_tests resources)
  endif()
endif()
