# Fuzz harnesses of the audio decoders: fuzz_a96 (A96 reader, every mode it reads), fuzz_wav
# (WAVE loader), fuzz_x96 (X96 loader) and fuzz_xm (XM importer); the module harnesses also store
# what loaded, read it back and play it. With -DDUSTUP_FUZZ=ON under clang they are libFuzzer
# executables; in every build their seed corpora (fuzz/<harness>/; the shared XM files for xm)
# replay once as a CTest.
if(DUSTUP_FUZZ)
  # Coverage feedback from the decoders themselves, not only from the harness.
  target_compile_options(dustup_audio PRIVATE -fsanitize=fuzzer-no-link)
endif()
foreach(harness a96 wav x96 xm)
  if(DUSTUP_FUZZ)
    add_executable(fuzz_${harness} ${harness}_fuzz.cpp)
    target_compile_options(fuzz_${harness} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${harness} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${harness} PRIVATE dustup_audio)
  endif()
  add_executable(fuzz_${harness}_replay ${harness}_fuzz.cpp audio_replay.cpp)
  target_link_libraries(fuzz_${harness}_replay PRIVATE dustup_audio)
  # The XM harness's seeds are the third-party modules, read in place.
  if(harness STREQUAL "xm")
    if(DUSTUP_TESTDATA AND EXISTS ${DUSTUP_TESTDATA}/xm)
      add_test(NAME fuzz_xm_corpus COMMAND fuzz_xm_replay ${DUSTUP_TESTDATA}/xm ${DUSTUP_TESTDATA}/xm-bad)
    endif()
  else()
    add_test(NAME fuzz_${harness}_corpus
             COMMAND fuzz_${harness}_replay ${CMAKE_CURRENT_SOURCE_DIR}/${harness})
  endif()
endforeach()
