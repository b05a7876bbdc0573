# P96 decoding and encoding against libpng on the same pictures, in the same run.
if(TARGET dustup_p96tool)
  add_executable(bench_formats formats_bench.cpp)
  target_include_directories(bench_formats PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(bench_formats PRIVATE dustup_p96tool benchmark::benchmark)
  # The game's sprite sheet and title come from the resources in the build folder.
  target_compile_definitions(bench_formats PRIVATE DUSTUP_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(TARGET resources)
    add_dependencies(bench_formats resources)
  endif()
endif()
