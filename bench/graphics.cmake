# Drawing speed: pixels per second of both backends side by side on a 320 x 240 canvas.
add_executable(bench_graphics graphics_bench.cpp)
target_include_directories(bench_graphics PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(bench_graphics PRIVATE dustup_graphics dustup_foundation dustup_platform benchmark::benchmark)
