# Fuzz harnesses of the image codecs: fuzz_lz4 (LZ4 block decoder, with a round trip through our
# encoder), fuzz_p96 (P96 decoder, both page kinds) and fuzz_bmp (BMP decoder). With
# -DDUSTUP_FUZZ=ON under clang they are libFuzzer executables; in every build their seed corpora
# (fuzz/lz4/, fuzz/p96/, fuzz/bmp/) replay once as a CTest.
foreach(harness lz4 p96 bmp)
  if(harness STREQUAL "lz4")
    set(lib dustup_compression)
  else()
    set(lib dustup_formats)
  endif()
  if(DUSTUP_FUZZ)
    add_executable(fuzz_${harness} ${harness}_fuzz.cpp)
    target_compile_options(fuzz_${harness} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${harness} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${harness} PRIVATE ${lib})
  endif()
  add_executable(fuzz_${harness}_replay ${harness}_fuzz.cpp audio_replay.cpp)
  target_link_libraries(fuzz_${harness}_replay PRIVATE ${lib})
  # The bitmap harness also replays the third-party bitmaps (read in place, not copied here).
  set(extra)
  if(harness STREQUAL "bmp" AND DUSTUP_TESTDATA AND EXISTS ${DUSTUP_TESTDATA}/bmp)
    set(extra ${DUSTUP_TESTDATA}/bmp)
  endif()
  add_test(NAME fuzz_${harness}_corpus
           COMMAND fuzz_${harness}_replay ${CMAKE_CURRENT_SOURCE_DIR}/${harness} ${extra})
endforeach()
