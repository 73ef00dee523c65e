# Settings file: plain C++, no Qt.
dumfr_add_test(dumfr_settings_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_file_test.cpp
  LIBS dumfr_settings)
