# The verbs that read a generated source back (adds their sources to the dumfr target).
target_sources(dumfr PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/read_verbs.cpp)
target_link_libraries(dumfr PRIVATE dumfr_reader dumfr_cli_options)
