# Tanks and chassis, weapons and projectiles, controllers.
dustup_test(units_test
  SOURCES tank_test.cpp weapon_test.cpp controller_test.cpp duel_test.cpp
  DEPS dustup_game)
