# World pools and game objects, terrain, explosions, resources, battle set-up and sky.
list(APPEND GAME_SOURCES
  game_objects.cpp
  game.cpp
  terrain.cpp
  explosions.cpp
  battle.cpp
  resources.cpp)
