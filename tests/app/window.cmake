# The window under the offscreen platform; modal dialogs answer from a script.
find_package(Qt6 REQUIRED COMPONENTS Test)

dumfr_add_test(dumfr_window_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shown_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_dispatch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update_window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/generation_window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sanitizer_suppressions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url_recorder.h
    ${CMAKE_CURRENT_LIST_DIR}/loopback_http_server.h
    ${CMAKE_CURRENT_LIST_DIR}/scripted_dialogs.h
  LIBS dumfr_app dumfr_packer dumfr_samples Qt6::Test)
target_include_directories(dumfr_window_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(dumfr_window_test PROPERTIES AUTOMOC ON)
target_compile_definitions(dumfr_window_test PRIVATE
  DUMFR_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}")

# The program's own command line: --help and --version answer without a display, and without
# one the window does not abort but says so and ends with 1.
add_test(NAME Datenumformer.CommandLine
         COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:datenumformer> -DVERSION=${PROJECT_VERSION}
                 -P ${CMAKE_CURRENT_LIST_DIR}/command_line.cmake)
