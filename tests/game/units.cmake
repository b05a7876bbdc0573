# Tanks and chassis, weapons and projectiles, controllers.
dustup_test(units_test
  SOURCES tank_test.cpp weapon_test.cpp controller_test.cpp duel_test.cpp unit_sounds_test.cpp
  DEPS dustup_game)
# The sound tests play the game's own effects from the build's res/ folder.
if(TARGET resources)
  add_dependencies(units_test resources)
endif()
