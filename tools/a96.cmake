# a96: WAVE <-> A96 converter.
add_executable(a96 a96/a96_main.cpp)
target_link_libraries(a96 PRIVATE dustup_audio)
