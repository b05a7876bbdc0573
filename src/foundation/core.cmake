# Log and errors, format, lists, streams, text/INI, timers, resources, system information, modules.
list(APPEND FOUNDATION_SOURCES
  debug.cpp
  test.cpp
  utils.cpp
  list.cpp
  stream.cpp
  text_file.cpp
  ini.cpp
  timer.cpp
  resource.cpp
  info.cpp
  modules.cpp
)
