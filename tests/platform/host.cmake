# Tests of the host services.
dustup_test(host_tests SOURCES
  host_test.cpp
  DEPS dustup_platform)
