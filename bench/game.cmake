# Game: the Mini Nuke frame, 60 s of demonstration frames with the phase timers, and the soak.
add_executable(bench_game game_bench.cpp ${PROJECT_SOURCE_DIR}/src/game/window_backend_none.cpp)
target_link_libraries(bench_game PRIVATE dustup_game benchmark::benchmark)
target_compile_definitions(bench_game PRIVATE DUSTUP_BINARY_DIR="${PROJECT_BINARY_DIR}")
# The game reads res/ from the build folder.
if(TARGET resources)
  add_dependencies(bench_game resources)
endif()
