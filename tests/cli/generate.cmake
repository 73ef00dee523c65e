# End-to-end tests of `dumfr generate`: the real executable on temporary folders.
dumfr_add_test(dumfr_generate_verb_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/generate_verb_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../filelist/temp_folder.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../generator/generated_source.cpp
  LIBS dumfr_packer dumfr_base dumfr_test_fakes dumfr_test_tool_run)
target_compile_definitions(dumfr_generate_verb_test PRIVATE DUMFR_EXE="$<TARGET_FILE:dumfr>")
add_dependencies(dumfr_generate_verb_test dumfr)
if(TARGET dumfr_unsanitized)
  add_dependencies(dumfr_generate_verb_test dumfr_unsanitized)
  target_compile_definitions(dumfr_generate_verb_test
    PRIVATE DUMFR_UNSANITIZED_EXE="${CMAKE_BINARY_DIR}/unsanitized/src/cli/dumfr")
else()
  target_compile_definitions(dumfr_generate_verb_test
    PRIVATE DUMFR_UNSANITIZED_EXE="$<TARGET_FILE:dumfr>")
endif()

# Both wordings of what the core reports.
dumfr_add_test(dumfr_report_wording_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/report_wording_test.cpp
  LIBS dumfr_cli_wording dumfr_test_fakes)

# The dependency file, quoted names and real Make and Ninja runs.
dumfr_add_test(dumfr_depfile_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/depfile_test.cpp
    ${PROJECT_SOURCE_DIR}/src/cli/depfile.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../filelist/temp_folder.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../generator/generated_source.cpp
  LIBS dumfr_packer dumfr_base)
target_include_directories(dumfr_depfile_test PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(dumfr_depfile_test PRIVATE DUMFR_EXE="$<TARGET_FILE:dumfr>")
add_dependencies(dumfr_depfile_test dumfr)
