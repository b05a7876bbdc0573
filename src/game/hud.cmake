# Player panels and the user interface tree.
list(APPEND GAME_SOURCES hud.cpp)
