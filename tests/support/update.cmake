# The update check's decisions and texts (plain C++, scripted download).
dumfr_add_test(dumfr_update_check_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/update_check_test.cpp
  LIBS dumfr_support dumfr_test_fakes)
