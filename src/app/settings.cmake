# Settings file: plain C++, no Qt.
add_library(dumfr_settings STATIC ${CMAKE_CURRENT_LIST_DIR}/settings_file.cpp)
dumfr_module_headers(dumfr_settings app)
target_link_libraries(dumfr_settings PUBLIC dumfr_base)
