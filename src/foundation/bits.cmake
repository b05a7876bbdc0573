# Bit streams: block readers and the bit/packed-block writer.
list(APPEND FOUNDATION_SOURCES
  bits.cpp
)
# Fuzz builds trace coverage inside the readers, not only in the harnesses.
if(DUSTUP_FUZZ)
  set_source_files_properties(bits.cpp PROPERTIES COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
endif()
