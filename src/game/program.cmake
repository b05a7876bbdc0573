# The game executables: `dustup` opens a window when it can; `dustup-headless` is built without
# SDL and shows that nothing but the window backend needs it.
if(TARGET dustup_sdl)
  add_executable(dustup main.cpp window_backend_sdl.cpp)
  target_link_libraries(dustup PRIVATE dustup_game dustup_sdl)
else()
  add_executable(dustup main.cpp window_backend_none.cpp)
  target_link_libraries(dustup PRIVATE dustup_game)
endif()
add_executable(dustup-headless main.cpp window_backend_none.cpp)
target_link_libraries(dustup-headless PRIVATE dustup_game)
# The game runs from the build folder, next to its res/ folder.
set_target_properties(dustup dustup-headless PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
