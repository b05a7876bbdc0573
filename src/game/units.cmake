# Tanks and chassis, weapons and projectiles, controllers.
list(APPEND GAME_SOURCES
  tank.cpp
  weapon.cpp
  controller.cpp)
