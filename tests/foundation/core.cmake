# Tests of the log and errors, format, lists, streams, text/INI, timers, resources, system
# information and module order.
dustup_test(foundation_tests SOURCES
  utils_test.cpp
  debug_test.cpp
  list_test.cpp
  stream_test.cpp
  text_ini_test.cpp
  timer_test.cpp
  resource_test.cpp
  info_test.cpp
  DEPS dustup_foundation)
