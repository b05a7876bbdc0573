# mkres: draws and synthesises every file of res/ and writes them with the project's encoders.
set(MKRES_DIR ${CMAKE_CURRENT_SOURCE_DIR}/mkres)
add_library(dustup_mkres STATIC
  ${MKRES_DIR}/image.cpp
  ${MKRES_DIR}/painter.cpp
  ${MKRES_DIR}/sprites.cpp
  ${MKRES_DIR}/glyphs.cpp
  ${MKRES_DIR}/fonts.cpp
  ${MKRES_DIR}/title.cpp
  ${MKRES_DIR}/blob.cpp
  ${MKRES_DIR}/synth.cpp
  ${MKRES_DIR}/effects.cpp
  ${MKRES_DIR}/music.cpp
  ${MKRES_DIR}/assets.cpp
  ${MKRES_DIR}/png_writer.cpp
  ${MKRES_DIR}/preview.cpp
  ${MKRES_DIR}/writer.cpp)
target_include_directories(dustup_mkres PUBLIC ${MKRES_DIR} ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(dustup_mkres PUBLIC dustup_formats dustup_audio dustup_graphics PNG::PNG)
# The music takes a second of arithmetic; keep it quick in debug builds too.
target_compile_options(dustup_mkres PRIVATE -O2)

add_executable(mkres ${MKRES_DIR}/main.cpp)
target_link_libraries(mkres PRIVATE dustup_mkres)
