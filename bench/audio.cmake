# Audio speed: A96 decode/encode in times real time, the output stage with 16 channels.
add_executable(bench_audio audio_bench.cpp)
target_include_directories(bench_audio PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_audio PRIVATE dustup_audio benchmark::benchmark)
