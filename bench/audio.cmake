# Audio speed: A96 decode/encode in times real time, the output stage with 16 channels, and the
# predictive decoders beside libsndfile's IMA ADPCM decoding of the same music.
pkg_check_modules(SNDFILE IMPORTED_TARGET sndfile)
if(TARGET PkgConfig::SNDFILE)
  add_executable(bench_audio audio_bench.cpp)
  target_include_directories(bench_audio PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests
                                                 ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(bench_audio PRIVATE dustup_audio PkgConfig::SNDFILE benchmark::benchmark)
  # The game's music comes from the resources in the build folder.
  target_compile_definitions(bench_audio PRIVATE DUSTUP_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(TARGET resources)
    add_dependencies(bench_audio resources)
  endif()
endif()
