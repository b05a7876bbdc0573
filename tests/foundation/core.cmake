# Tests of the log and errors, format, lists, streams, text/INI, timers, resources, system
# information and module order.
dustup_test(foundation_tests SOURCES
  utils_test.cpp
  debug_test.cpp
  DEPS dustup_foundation)
