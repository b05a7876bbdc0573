# a96: WAVE <-> A96 converter.
add_executable(a96 a96/a96_main.cpp)
target_link_libraries(a96 PRIVATE dustup_audio dustup_toolfiles)

# A round trip of a file SoX wrote: encoding must report a clean signal, decoding must succeed.
if(DUSTUP_TESTDATA)
  set(_a96_dir ${PROJECT_BINARY_DIR}/a96_round_trip)
  file(MAKE_DIRECTORY ${_a96_dir})
  add_test(NAME a96_encode_wav
           COMMAND a96 encode ${DUSTUP_TESTDATA}/wav/chirp_stereo16.wav ${_a96_dir}/chirp.a96)
  set_tests_properties(a96_encode_wav PROPERTIES
    PASS_REGULAR_EXPRESSION "predictive, [0-9]+ bytes, [0-3]\\.[0-9]+ bits per sample, SNR [4-9][0-9]\\.[0-9] dB"
    FIXTURES_SETUP a96_round_trip)
  add_test(NAME a96_decode_a96 COMMAND a96 decode ${_a96_dir}/chirp.a96 ${_a96_dir}/chirp.wav)
  set_tests_properties(a96_decode_a96 PROPERTIES
    PASS_REGULAR_EXPRESSION "chirp.wav: 13230 frames" FIXTURES_REQUIRED a96_round_trip)
endif()
