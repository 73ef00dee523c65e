# Settings file: plain C++, no Qt.
add_library(dumfr_settings STATIC ${CMAKE_CURRENT_LIST_DIR}/settings_file.cpp)
target_include_directories(dumfr_settings PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(dumfr_settings PUBLIC dumfr_base)
