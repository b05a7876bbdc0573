# Audio speed: A96 decode/encode in times real time (transform decoding against libvorbisfile on
# the same music), the output stage with 16 channels; and the A96 rate-quality table.
pkg_check_modules(VORBIS IMPORTED_TARGET vorbisenc vorbisfile vorbis ogg)
add_executable(bench_audio audio_bench.cpp)
target_include_directories(bench_audio PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests
                                               ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(bench_audio PRIVATE dustup_audio dustup_mkres benchmark::benchmark PkgConfig::VORBIS)

add_executable(a96_quality a96_quality.cpp)
target_include_directories(a96_quality PRIVATE ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(a96_quality PRIVATE dustup_audio dustup_mkres PkgConfig::VORBIS)
