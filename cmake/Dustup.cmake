# Shared compile settings and the two helpers every folder uses.

# Repeatable floating point: the designed rounding holds on every build.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
# g++ 12 reports std::string assignments inlined at -O2 as overlapping copies (a known false
# positive of its -Wrestrict); nothing in the project does raw overlapping copies through strings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
if(DUSTUP_WERROR)
  add_compile_options(-Werror)
endif()

if(DUSTUP_SANITIZE STREQUAL "ON")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(DUSTUP_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT DUSTUP_SANITIZE STREQUAL "OFF")
  message(FATAL_ERROR "DUSTUP_SANITIZE must be OFF, ON or thread")
endif()

if(DUSTUP_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "DUSTUP_FUZZ needs clang (CXX=clang++)")
endif()
if(DUSTUP_FUZZ)
  # The decoder libraries carry coverage hooks, so every program that links them (the game, the
  # tools, the tests) needs a runtime that answers the hooks: the sanitizers bring one, and
  # without them this option links it on its own.
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# Files made by other tools that the readers are held to, outside the repository: the folder
# DUSTUP_TESTDATA names (as a cache or an environment variable), else ../shared/testdata beside
# the checkout. The tests read it at run time from testdata_dir.txt in the build folder (or from
# $DUSTUP_TESTDATA), so changing it rebuilds nothing. A test that needs the files and finds them
# missing is skipped naming the folder, or fails under DUSTUP_REQUIRE_TESTDATA=1.
set(DUSTUP_TESTDATA "" CACHE PATH "Folder of third-party test files (empty: ../shared/testdata)")
if(DUSTUP_TESTDATA)
  set(DUSTUP_TESTDATA_DIR "${DUSTUP_TESTDATA}")
elseif(DEFINED ENV{DUSTUP_TESTDATA} AND NOT "$ENV{DUSTUP_TESTDATA}" STREQUAL "")
  set(DUSTUP_TESTDATA_DIR "$ENV{DUSTUP_TESTDATA}")
else()
  set(DUSTUP_TESTDATA_DIR "${PROJECT_SOURCE_DIR}/../shared/testdata")
endif()
get_filename_component(DUSTUP_TESTDATA_DIR "${DUSTUP_TESTDATA_DIR}" ABSOLUTE)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/testdata_dir.txt CONTENT "${DUSTUP_TESTDATA_DIR}\n")

include(GoogleTest)

# dustup_testdata_test(<name> KINDS <kind>... COMMAND <target> <args>... [PROPERTIES ...]) - a
# test whose command reads third-party files: skipped with one line (or failed under
# DUSTUP_REQUIRE_TESTDATA=1) when a folder of KINDS is missing when it runs.
function(dustup_testdata_test name)
  cmake_parse_arguments(ARG "" "" "KINDS;COMMAND;PROPERTIES" ${ARGN})
  list(POP_FRONT ARG_COMMAND program)
  if(TARGET ${program})
    set(program $<TARGET_FILE:${program}>)
  endif()
  string(JOIN "," kinds ${ARG_KINDS})
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/with_testdata.sh ${DUSTUP_TESTDATA_DIR} ${kinds}
                   ${program} ${ARG_COMMAND})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 ${ARG_PROPERTIES})
endfunction()

# The game's libraries bottom up, and its executables (src/game); the encoders beside them serve
# the native tools and tests, not the WebAssembly build.
macro(dustup_game_libraries)
  foreach(dir platform foundation compression compression_encode graphics formats formats_encode audio audio_encode
          input gui net game)
    if(NOT (EMSCRIPTEN AND dir MATCHES "_encode$"))
      add_subdirectory(src/${dir})
    endif()
  endforeach()
endmacro()

# dustup_library(<name> SOURCES ... [DEPS ...]) - one static library per subsystem.
function(dustup_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# dustup_test(<name> SOURCES ... [DEPS ...] [SYSTEM_LEAKS]) - a GoogleTest executable registered
# with CTest, every case labelled with the executable's name (ctest -L audio_tests). SYSTEM_LEAKS:
# the test drives SDL, whose drivers keep allocations until exit that the leak checker cannot tell
# from ours, so leak checking is off for it alone.
function(dustup_test name)
  cmake_parse_arguments(ARG "SYSTEM_LEAKS" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE DUSTUP_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # A skipped test (a missing third-party folder, a processor without the feature a test needs)
  # is counted as skipped, not passed.
  set(properties TIMEOUT 600 LABELS ${name} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(ARG_SYSTEM_LEAKS)
    list(APPEND properties ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
