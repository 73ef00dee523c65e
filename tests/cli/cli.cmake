# The option parser every verb shares.
dumfr_add_test(dumfr_cli_options_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/options_test.cpp
  LIBS dumfr_cli_options)

# End-to-end tests of `dumfr pack`, `dumfr unpack`, --help and --version.
dumfr_add_test(dumfr_cli_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/pack_verbs_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../filelist/temp_folder.cpp
  LIBS dumfr_packer dumfr_test_tool_run)
target_compile_definitions(dumfr_cli_test PRIVATE DUMFR_EXE="$<TARGET_FILE:dumfr>"
  DUMFR_MAN_PAGE="${PROJECT_SOURCE_DIR}/doc/dumfr.1")
add_dependencies(dumfr_cli_test dumfr)

# The address sanitizer can't run under a small address-space limit, and it ends the
# process on a failed allocation instead of throwing; running out of memory is therefore
# tried on a dumfr built without it.
if(DUMFR_SANITIZE)
  include(ExternalProject)
  ExternalProject_Add(dumfr_unsanitized
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/unsanitized
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DDUMFR_SANITIZE=OFF
               -DDUMFR_BUILD_APP=OFF -DDUMFR_BUILD_TESTS=OFF -DDUMFR_BUILD_BENCH=OFF
               -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target dumfr
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    EXCLUDE_FROM_ALL ON)
  add_dependencies(dumfr_cli_test dumfr_unsanitized)
  target_compile_definitions(dumfr_cli_test
    PRIVATE DUMFR_UNSANITIZED_EXE="${CMAKE_BINARY_DIR}/unsanitized/src/cli/dumfr")
else()
  target_compile_definitions(dumfr_cli_test PRIVATE DUMFR_UNSANITIZED_EXE="$<TARGET_FILE:dumfr>")
endif()
