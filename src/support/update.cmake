# The update check: which version the server offers and what the user is told (no Qt).
set(DUMFR_UPDATE_URL "https://datenumformer.example/Update/Datenumformer.txt" CACHE STRING
    "Address of the version file the update check downloads (path /Update/Datenumformer.txt)")
set(DUMFR_HOMEPAGE "https://datenumformer.example/" CACHE STRING
    "Home page offered when a newer version exists and shown in the About window")

# The embedded documents come first and make the support library; this joins it.
if(NOT TARGET dumfr_support)
  add_library(dumfr_support STATIC)
  target_include_directories(dumfr_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(dumfr_support PUBLIC dumfr_base)
endif()
target_sources(dumfr_support PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/update_check.cpp)
