# Video set-up (driver, mode and screen) and the choice of backend under the emulated PC.
list(APPEND GAME_SOURCES video_setup.cpp backend_setup.cpp)
