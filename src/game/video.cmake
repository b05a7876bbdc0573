# Video set-up: driver, mode and screen.
list(APPEND GAME_SOURCES video_setup.cpp)
