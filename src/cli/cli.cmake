# The dumfr executable with its pack and unpack verbs.
add_executable(dumfr
  ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/output_file.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pack_verbs.cpp
)
dumfr_module_headers(dumfr cli PRIVATE)
target_compile_definitions(dumfr PRIVATE DUMFR_VERSION="${PROJECT_VERSION}")
target_link_libraries(dumfr PRIVATE dumfr_packer)

# Installed with or without the window, so that a build machine without Qt gets the tool.
install(TARGETS dumfr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
