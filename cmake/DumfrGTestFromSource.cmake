# GoogleTest for a cross build: the system's libraries are built for the host, so GoogleTest
# and GoogleMock are built here from their sources (Debian's googletest package puts them in
# /usr/src/googletest) with the build's own compiler. The same targets as find_package(GTest)
# gives come out: GTest::gtest, GTest::gtest_main, GTest::gmock.
set(DUMFR_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "GoogleTest sources, built with the tree when cross-compiling")
if(NOT EXISTS "${DUMFR_GTEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR
    "No GoogleTest sources in ${DUMFR_GTEST_SOURCE_DIR} (Debian: apt-get install googletest); "
    "set DUMFR_GTEST_SOURCE_DIR, or build without the tests (-DDUMFR_BUILD_TESTS=OFF)")
endif()

set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# GoogleTest is built with its own warning options, not with this project's (nor -Werror):
# its folder is added with the directory's compile options set aside.
get_directory_property(_dumfr_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${DUMFR_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_dumfr_compile_options}")
unset(_dumfr_compile_options)

# GoogleTest 1.11 and later name their targets so themselves.
foreach(_dumfr_gtest_target gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${_dumfr_gtest_target})
    add_library(GTest::${_dumfr_gtest_target} ALIAS ${_dumfr_gtest_target})
  endif()
endforeach()
unset(_dumfr_gtest_target)
