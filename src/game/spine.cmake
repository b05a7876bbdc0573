# Program body: global state, command-line options, frame loop, module list.
list(APPEND GAME_SOURCES program.cpp game_frame.cpp)
