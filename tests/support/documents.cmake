dumfr_add_test(dumfr_documents_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/documents_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/help_worker_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../filelist/temp_folder.cpp
  LIBS dumfr_support dumfr_test_fakes)
