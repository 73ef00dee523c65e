# End-to-end tests of `dumfr pack`, `dumfr unpack`, --help and --version.
dumfr_add_test(dumfr_cli_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pack_verbs_test.cpp
  LIBS dumfr_packer)
target_compile_definitions(dumfr_cli_test PRIVATE DUMFR_EXE="$<TARGET_FILE:dumfr>")
add_dependencies(dumfr_cli_test dumfr)
