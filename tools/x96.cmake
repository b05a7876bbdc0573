# x96: XM -> X96 converter and module information.
add_executable(x96 x96/x96_main.cpp)
target_link_libraries(x96 PRIVATE dustup_audio)

# The converter on a real song: import it with each sample coding, then describe what it wrote;
# the stored song must tell the same as the XM it came from.
if(DUSTUP_TESTDATA)
  set(_x96_dir ${PROJECT_BINARY_DIR}/x96_import)
  file(MAKE_DIRECTORY ${_x96_dir})
  set(_x96_song ${DUSTUP_TESTDATA}/xm/juho_-_ihana_paiva.xm)
  foreach(coding raw delta a96)
    add_test(NAME x96_import_${coding}
             COMMAND x96 import ${_x96_song} ${_x96_dir}/juho_${coding}.x96 --samples ${coding})
    set_tests_properties(x96_import_${coding} PROPERTIES
      PASS_REGULAR_EXPRESSION "juho_${coding}.x96: [0-9]+ bytes from 13320, 14 patterns, 31 instruments, 5 samples"
      FIXTURES_SETUP x96_import_${coding})
    add_test(NAME x96_info_${coding} COMMAND x96 info ${_x96_dir}/juho_${coding}.x96)
    set_tests_properties(x96_info_${coding} PROPERTIES
      PASS_REGULAR_EXPRESSION "name: ihana paiva\nchannels: 4\norders: 19\npatterns: 14\ninstruments: 31\nsamples: 5\nduration: [1-9][0-9.]+ s"
      FIXTURES_REQUIRED x96_import_${coding})
  endforeach()
endif()

# Rendering: the whole song once by default (the XM and its stored X96 alike), S seconds with
# --seconds, never past the song's end with --no-loop.
if(DUSTUP_TESTDATA)
  add_test(NAME x96_render_song COMMAND x96 render ${_x96_song} ${_x96_dir}/juho.wav)
  set_tests_properties(x96_render_song PROPERTIES
    PASS_REGULAR_EXPRESSION "juho.wav: 15402154 frames, 349.26 s")
  add_test(NAME x96_render_stored COMMAND x96 render ${_x96_dir}/juho_delta.x96 ${_x96_dir}/juho_delta.wav)
  set_tests_properties(x96_render_stored PROPERTIES
    PASS_REGULAR_EXPRESSION "juho_delta.wav: 15402154 frames, 349.26 s" FIXTURES_REQUIRED x96_import_delta)
  set(_x96_short ${DUSTUP_TESTDATA}/xm/pattern_jump_ft2_break.xm)
  add_test(NAME x96_render_seconds COMMAND x96 render ${_x96_short} ${_x96_dir}/short.wav --seconds 2)
  set_tests_properties(x96_render_seconds PROPERTIES PASS_REGULAR_EXPRESSION "short.wav: 88200 frames, 2.00 s")
  add_test(NAME x96_render_no_loop COMMAND x96 render ${_x96_short} ${_x96_dir}/once.wav --seconds 2 --no-loop)
  set_tests_properties(x96_render_no_loop PROPERTIES PASS_REGULAR_EXPRESSION "once.wav: 35280 frames, 0.80 s")
  add_test(NAME x96_render_usage COMMAND x96 render ${_x96_short} ${_x96_dir}/bad.wav --seconds x)
  set_tests_properties(x96_render_usage PROPERTIES WILL_FAIL TRUE)
endif()
