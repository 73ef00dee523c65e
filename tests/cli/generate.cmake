# End-to-end tests of `dumfr generate`: the real executable on temporary folders.
dumfr_add_test(dumfr_generate_verb_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/generate_verb_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../filelist/temp_folder.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../generator/generated_source.cpp
  LIBS dumfr_packer dumfr_base dumfr_test_fakes)
target_compile_definitions(dumfr_generate_verb_test PRIVATE DUMFR_EXE="$<TARGET_FILE:dumfr>")
add_dependencies(dumfr_generate_verb_test dumfr)
