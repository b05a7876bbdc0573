# The program run as a whole: start-up, log file, options, shutdown and the fatal path.
if(TARGET dustup)
  dustup_test(spine_e2e_tests SOURCES spine_e2e_test.cpp)
  add_dependencies(spine_e2e_tests dustup)
endif()
