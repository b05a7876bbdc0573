# a96tables: makes the A96 transform profiles and writes src/audio/a96_profile_blob.cpp.
add_executable(a96tables a96tables/a96tables_main.cpp a96tables/profile_tables.cpp a96tables/training.cpp)
target_link_libraries(a96tables PRIVATE dustup_audio)

# The committed blob must be exactly what the tool makes from the same material.
add_test(NAME a96tables_rebuild COMMAND a96tables --check ${PROJECT_SOURCE_DIR}/src/audio/a96_profile_blob.cpp)
