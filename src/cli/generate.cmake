# The generate verb of the dumfr tool: the window's generation run for build scripts.
target_sources(dumfr PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/generate_verb.cpp)
target_link_libraries(dumfr PRIVATE dumfr_generator dumfr_support dumfr_filelist)
