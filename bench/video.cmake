# Presentation: Flip to 32-bit and 16-bit dithered modes, one frame through the SDL backend.
if(TARGET dustup_sdl)
  add_executable(video_bench video_bench.cpp)
  target_link_libraries(video_bench PRIVATE dustup_graphics dustup_sdl dustup_platform benchmark::benchmark)
endif()
