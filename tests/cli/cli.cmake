# The option parser every verb shares.
dumfr_add_test(dumfr_cli_options_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/options_test.cpp
  LIBS dumfr_cli_options)

# End-to-end tests of `dumfr pack`, `dumfr unpack`, --help and --version.
dumfr_add_test(dumfr_cli_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pack_verbs_test.cpp
  LIBS dumfr_packer)
target_compile_definitions(dumfr_cli_test PRIVATE DUMFR_EXE="$<TARGET_FILE:dumfr>"
  DUMFR_MAN_PAGE="${PROJECT_SOURCE_DIR}/doc/dumfr.1")
add_dependencies(dumfr_cli_test dumfr)
