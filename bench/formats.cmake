# P96 decoding against libpng on the same picture, in the same run.
if(TARGET dustup_p96tool)
  add_executable(bench_formats formats_bench.cpp)
  target_include_directories(bench_formats PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(bench_formats PRIVATE dustup_p96tool benchmark::benchmark)
endif()
