# The command line shared by every verb: option tables, parser, help and usage errors.
add_library(dumfr_cli_options STATIC ${CMAKE_CURRENT_SOURCE_DIR}/options.cpp)
dumfr_module_headers(dumfr_cli_options cli)
target_compile_definitions(dumfr_cli_options PRIVATE DUMFR_VERSION="${PROJECT_VERSION}")
target_link_libraries(dumfr_cli_options PUBLIC dumfr_platform)

# The dumfr executable with its pack and unpack verbs.
add_executable(dumfr
  ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pack_verbs.cpp
)
dumfr_module_headers(dumfr cli PRIVATE)
target_compile_definitions(dumfr PRIVATE DUMFR_VERSION="${PROJECT_VERSION}")
target_link_libraries(dumfr PRIVATE dumfr_base dumfr_cli_options dumfr_packer)
if(WIN32)
  dumfr_windows_program(dumfr DESCRIPTION "Datenumformer command-line tool")
endif()

# The tool is a package of its own (cmake/DumfrInstall.cmake adds its manual page and
# completions), so a build without the window installs it too.
install(TARGETS dumfr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dumfr)
