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
