# LZ4 speed against the reference library in the same run.
if(TARGET PkgConfig::LZ4)
  add_executable(bench_compression compression_bench.cpp)
  target_include_directories(bench_compression PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests
                                                       ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(bench_compression PRIVATE dustup_compression PkgConfig::LZ4 benchmark::benchmark)
endif()
