# The WebAssembly build (emcmake cmake -S . -B build-web -DDUSTUP_RES_DIR=<native build>/res): the
# game's libraries, `dustup-headless.js` for node (the real file system, the headless backend)
# and the page `dustup.html` with `dustup.js`, `dustup.wasm` and `dustup.data` (res/ preloaded).
# The tools, tests, benchmarks and reference libraries stay native; res/ is made by the native
# mkres.
set(DUSTUP_RES_DIR "" CACHE PATH "The res/ folder a native build made")
if(NOT DUSTUP_RES_DIR OR NOT EXISTS "${DUSTUP_RES_DIR}")
  message(FATAL_ERROR "The WebAssembly build needs -DDUSTUP_RES_DIR=<native build>/res (made by mkres)")
endif()

# emcc runs node scripts that need Debian's node modules, for every compile and link.
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

# The SSE2 code goes through the 128-bit SIMD of WebAssembly; exceptions are on, so that a user
# error prints its message. They are emscripten's JavaScript-assisted exceptions: WebAssembly's
# own (-fwasm-exceptions) cannot be suspended by this version's ASYNCIFY, which the page needs.
# memcpy and memset are the bulk memory instructions; the game's libraries are optimised as one
# (LTO), which lets the small functions of one module be inlined into another.
add_compile_options(-msimd128 -msse2 -fexceptions -mbulk-memory -flto)
add_link_options(-fexceptions -mbulk-memory -flto -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sTOTAL_STACK=1MB)

find_package(Threads REQUIRED)
dustup_game_libraries()

# Under node the program sees the host's files and environment, and its data beside it: the
# folder data/ holds dustup/res for XDG_DATA_DIRS.
target_link_options(dustup-headless PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1
                    "--pre-js=${PROJECT_SOURCE_DIR}/src/platform/browser/node_environment.js")
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/data/dustup)
file(CREATE_LINK "${DUSTUP_RES_DIR}" ${PROJECT_BINARY_DIR}/data/dustup/res SYMBOLIC)

# The page: the game suspended at each frame's end (ASYNCIFY; the frame loop stays the game's
# own). Only the functions between main and the backend's wait are rewritten to suspend: all the
# others keep their plain, fast code, and the page its size. These are the functions of every way
# from main to a wait, by their source names; one that the optimiser inlines into its caller is
# no longer there, which emcc reports as a warning and which does no harm, since its caller is
# listed too. A new wait, or a new way to one, must be added here: the page's tests in Chromium
# (a key on the title, the paced picture) fail without it.
set(suspending_functions
  "main"
  "dustup::runProgram*"
  "dustup::(anonymous namespace)::programBody*"
  "dustup::(anonymous namespace)::playGame*"
  "dustup::InitKeyboard*"
  "dustup::platform::pumpEvents*"
  "dustup::tFrameLoop::run*"
  "dustup::tFrameLoop::frame*"
  "dustup::tGameParts::idle*"
  "dustup::platform::idleCall*"
  "dustup::platform::(anonymous namespace)::tBrowserBackend::frame*"
  "dustup::platform::(anonymous namespace)::tBrowserBackend::pumpEvents*")
list(JOIN suspending_functions "\n" suspending_lines)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/suspending_functions.txt CONTENT "${suspending_lines}\n")
set_property(TARGET dustup APPEND PROPERTY LINK_DEPENDS ${PROJECT_BINARY_DIR}/suspending_functions.txt)
# res/ preloaded into the page's files, which the tests read back (FS), without the A96 renderings
# of the two songs (1.1 MB): the page plays the X96 modules they were rendered from.
target_link_options(dustup PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
                    "-sASYNCIFY_ONLY=@${PROJECT_BINARY_DIR}/suspending_functions.txt" -sEXIT_RUNTIME=1
                    -sEXPORTED_RUNTIME_METHODS=FS "--preload-file=${DUSTUP_RES_DIR}@/res"
                    "--exclude-file=*/dance1.a96" "--exclude-file=*/battle1.a96")
configure_file(${PROJECT_SOURCE_DIR}/web/dustup.html ${PROJECT_BINARY_DIR}/dustup.html COPYONLY)
