dumfr_add_test(dumfr_documents_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/documents_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/help_worker_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../filelist/temp_folder.cpp
  LIBS dumfr_support dumfr_test_fakes)
# With the default addresses the help page has its documented length.
if(DUMFR_HOMEPAGE STREQUAL "https://datenumformer.example/" AND
   DUMFR_REPORT_ADDRESS STREQUAL "fehler@datenumformer.example")
  target_compile_definitions(dumfr_documents_test PRIVATE DUMFR_HELP_PAGE_SIZE=6484)
endif()
