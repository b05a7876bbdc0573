# World pools and game objects, terrain, explosions, battle set-up and sky.
dustup_test(world_test
  SOURCES game_objects_test.cpp terrain_test.cpp explosions_test.cpp battle_test.cpp
  DEPS dustup_game)
