# GUI: the game's tree updated and drawn per frame, against a full-canvas fill.
add_executable(bench_gui gui_bench.cpp)
target_link_libraries(bench_gui PRIVATE dustup_game benchmark::benchmark)
