# The update check: which version the server offers and what the user is told (no Qt).
# The addresses (DUMFR_UPDATE_URL, DUMFR_HOMEPAGE) are set in the top-level build file.
target_sources(dumfr_support PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/update_check.cpp)
