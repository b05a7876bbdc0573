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
  ${MKRES_DIR}/page_convert.cpp
  ${MKRES_DIR}/scene.cpp
  ${MKRES_DIR}/preview.cpp
  ${MKRES_DIR}/writer.cpp)
target_include_directories(dustup_mkres PUBLIC ${MKRES_DIR} ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(dustup_mkres PUBLIC dustup_formats dustup_audio dustup_graphics PNG::PNG)
# The music takes a second of arithmetic; keep it quick in debug builds too.
target_compile_options(dustup_mkres PRIVATE -O2)

add_executable(mkres ${MKRES_DIR}/main.cpp)
target_link_libraries(mkres PRIVATE dustup_mkres)

# The files the game loads from res/, beside the dustup executable.
set(MKRES_OUTPUT_DIR ${PROJECT_BINARY_DIR}/res)
set(MKRES_FILES
  sprites.p96 title.p96 template.p96 netfont2.p96 font.p96 font.fnt
  launch1.a96 launch2.a96 launch3.a96 launch4.a96 plasma1.a96 plasma2.a96 plasma3.a96
  laser.a96 explode.a96 hit1.a96 dirt.a96 clickdown.a96 clickup.a96 dance1.a96)
list(TRANSFORM MKRES_FILES PREPEND ${MKRES_OUTPUT_DIR}/ OUTPUT_VARIABLE MKRES_OUTPUTS)

# Encoding a minute of music takes the encoders about ten seconds when optimised and minutes in
# an unoptimised, sanitised build. Such builds make their res/ with an optimised mkres of their
# own, built in a folder of the build tree.
string(TOUPPER "${CMAKE_BUILD_TYPE}" MKRES_BUILD_TYPE)
if(DUSTUP_SANITIZE STREQUAL "OFF" AND MKRES_BUILD_TYPE MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$")
  set(MKRES_RUNNER $<TARGET_FILE:mkres>)
  set(MKRES_RUNNER_DEPENDS mkres)
else()
  include(ExternalProject)
  cmake_host_system_information(RESULT MKRES_JOBS QUERY NUMBER_OF_LOGICAL_CORES)
  set(MKRES_HOST_DIR ${PROJECT_BINARY_DIR}/mkres-host)
  ExternalProject_Add(mkres_host
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${MKRES_HOST_DIR}
    CMAKE_ARGS
      -DCMAKE_BUILD_TYPE=Release -DDUSTUP_SANITIZE=OFF -DDUSTUP_BENCH=OFF -DDUSTUP_FUZZ=OFF
      -DDUSTUP_WERROR=OFF
      -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target mkres --parallel ${MKRES_JOBS}
    INSTALL_COMMAND ""
    # Let the inner build decide whether mkres changed; the files follow only when it did.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${MKRES_HOST_DIR}/tools/mkres)
  set(MKRES_RUNNER ${MKRES_HOST_DIR}/tools/mkres)
  set(MKRES_RUNNER_DEPENDS mkres_host ${MKRES_RUNNER})
endif()

# The tests run the same mkres again.
set(MKRES_RUNNER "${MKRES_RUNNER}" CACHE INTERNAL "the mkres that makes res/")

add_custom_command(OUTPUT ${MKRES_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${MKRES_OUTPUT_DIR}
  COMMAND ${MKRES_RUNNER} ${MKRES_OUTPUT_DIR}
  DEPENDS ${MKRES_RUNNER_DEPENDS}
  COMMENT "mkres: drawing and synthesising res/"
  VERBATIM)
add_custom_target(resources ALL DEPENDS ${MKRES_OUTPUTS})
