# cmake -DBUILD_DIR=<build folder> -DPREFIX=<empty folder> -DSOURCE_DIR=<source folder>
#       -DWITH_APP=ON|OFF [-DEXE_SUFFIX=.exe] -P installed_files.cmake
#
# Installs the build into PREFIX and fails when a file the package must carry is missing.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${_output}")
endif()

set(_expected bin/dumfr${EXE_SUFFIX})
# On Windows the window is the Win32 program.
if(EXE_SUFFIX STREQUAL ".exe")
  list(APPEND _expected bin/Datenumformer.exe)
endif()
if(WITH_APP)
  list(APPEND _expected
    bin/datenumformer${EXE_SUFFIX}
    share/applications/datenumformer.desktop
    share/icons/hicolor/scalable/apps/datenumformer.svg)
endif()
set(_missing "")
foreach(_file IN LISTS _expected)
  if(NOT EXISTS ${PREFIX}/${_file})
    list(APPEND _missing ${_file})
  endif()
endforeach()
if(WITH_APP)
  file(GLOB _metainfo ${PREFIX}/share/metainfo/*.metainfo.xml)
  if(NOT _metainfo)
    list(APPEND _missing share/metainfo/*.metainfo.xml)
  endif()
endif()
if(EXISTS ${SOURCE_DIR}/doc/dumfr.1)
  file(GLOB _man ${PREFIX}/share/man/man1/dumfr.1*)
  if(NOT _man)
    list(APPEND _missing share/man/man1/dumfr.1)
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
if(_missing)
  list(JOIN _missing "\n  " _text)
  message(FATAL_ERROR "Not installed:\n  ${_text}")
endif()
message(STATUS "Every program and desktop file is installed")
