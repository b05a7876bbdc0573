# The game executable.
add_executable(dustup main.cpp)
target_link_libraries(dustup PRIVATE dustup_game)
