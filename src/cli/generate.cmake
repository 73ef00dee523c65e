# The generate verb of the dumfr tool: the window's generation run for build scripts.
# The English words for the core's reports, shared by the tool and its tests.
add_library(dumfr_cli_wording STATIC ${CMAKE_CURRENT_SOURCE_DIR}/english_report.cpp)
dumfr_module_headers(dumfr_cli_wording cli)
target_link_libraries(dumfr_cli_wording PUBLIC dumfr_base)

target_sources(dumfr PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/depfile.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/generate_options.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/generate_verb.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/input_collection.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/terminal_output.cpp
)
target_link_libraries(dumfr PRIVATE dumfr_cli_wording dumfr_generator dumfr_support dumfr_filelist)
