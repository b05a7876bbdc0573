# x96: XM -> X96 converter and module information.
add_executable(x96 x96/x96_main.cpp)
target_link_libraries(x96 PRIVATE dustup_audio)
