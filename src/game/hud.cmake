# Player panels and the user interface tree; the port's overlay over the game picture.
list(APPEND GAME_SOURCES hud.cpp overlay.cpp)
