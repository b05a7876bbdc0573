# World pools and game objects, terrain, explosions, resources, battle set-up and sky.
dustup_test(world_test
  SOURCES game_objects_test.cpp terrain_test.cpp explosions_test.cpp battle_test.cpp resources_test.cpp
    demonstration_test.cpp
  DEPS dustup_game)
# The resource test reads the res/ folder the build makes.
if(TARGET resources)
  add_dependencies(world_test resources)
endif()
