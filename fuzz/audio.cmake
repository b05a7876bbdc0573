# Fuzz harnesses of the audio decoders: fuzz_a96 (A96 reader, every mode it reads) and fuzz_wav
# (WAVE loader). With -DDUSTUP_FUZZ=ON under clang they are libFuzzer executables; in every build
# their seed corpora (fuzz/a96/, fuzz/wav/) replay once as a CTest.
if(DUSTUP_FUZZ)
  # Coverage feedback from the decoders themselves, not only from the harness.
  target_compile_options(dustup_audio PRIVATE -fsanitize=fuzzer-no-link)
endif()
foreach(harness a96 wav)
  if(DUSTUP_FUZZ)
    add_executable(fuzz_${harness} ${harness}_fuzz.cpp)
    target_compile_options(fuzz_${harness} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${harness} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${harness} PRIVATE dustup_audio)
  endif()
  add_executable(fuzz_${harness}_replay ${harness}_fuzz.cpp audio_replay.cpp)
  target_link_libraries(fuzz_${harness}_replay PRIVATE dustup_audio)
  add_test(NAME fuzz_${harness}_corpus
           COMMAND fuzz_${harness}_replay ${CMAKE_CURRENT_SOURCE_DIR}/${harness})
endforeach()
