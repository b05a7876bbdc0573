# Bit streams.
dustup_test(bits_tests SOURCES bits_test.cpp DEPS dustup_foundation)
