# The dumfr executable with its pack and unpack verbs.
add_executable(dumfr
  ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pack_verbs.cpp
)
target_include_directories(dumfr PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(dumfr PRIVATE DUMFR_VERSION="${PROJECT_VERSION}")
target_link_libraries(dumfr PRIVATE dumfr_base dumfr_packer)
