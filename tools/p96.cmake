# p96: the PNG/BMP <-> P96 converter (libpng for PNG).
set(P96_TOOL_DIR ${CMAKE_CURRENT_SOURCE_DIR}/p96)
add_library(dustup_p96tool STATIC ${P96_TOOL_DIR}/png_io.cpp ${P96_TOOL_DIR}/bmp_exact.cpp ${P96_TOOL_DIR}/convert.cpp)
target_include_directories(dustup_p96tool PUBLIC ${P96_TOOL_DIR})
target_link_libraries(dustup_p96tool PUBLIC dustup_formats dustup_toolfiles PNG::PNG)

add_executable(p96 ${P96_TOOL_DIR}/main.cpp)
target_link_libraries(p96 PRIVATE dustup_p96tool)
