# Host services (files, console, clock, environment, memory, exit, faults).
list(APPEND PLATFORM_HOST_SOURCES
  console.cpp
  clock.cpp
  random.cpp
  sysinfo.cpp
  files.cpp
  process.cpp
)
