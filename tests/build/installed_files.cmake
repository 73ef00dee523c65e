# cmake -DBUILD_DIR=<build folder> -DPREFIX=<empty folder> -DSOURCE_DIR=<source folder>
#       -DWITH_APP=ON|OFF [-DEXE_SUFFIX=.exe] [-DCOMPRESSED=ON|OFF] -P installed_files.cmake
#
# Installs each component of the build (the packages dumfr and datenumformer) into a folder of
# its own under PREFIX and fails when a file its package must carry is missing, or when the
# tool's package carries anything of the window.
cmake_minimum_required(VERSION 3.25)

if(COMPRESSED)
  set(_gz ".gz")
else()
  set(_gz "")
endif()
set(_dumfr_files
  bin/dumfr${EXE_SUFFIX}
  share/man/man1/dumfr.1${_gz}
  share/bash-completion/completions/dumfr
  share/zsh/vendor-completions/_dumfr
  share/doc/dumfr/copyright
  share/doc/dumfr/changelog${_gz}
  share/doc/dumfr/changelog.Debian${_gz}
  share/lintian/overrides/dumfr)
set(_datenumformer_files
  bin/datenumformer${EXE_SUFFIX}
  share/applications/datenumformer.desktop
  share/icons/hicolor/scalable/apps/datenumformer.svg
  share/man/man1/datenumformer.1${_gz}
  share/doc/datenumformer/copyright
  share/doc/datenumformer/changelog${_gz}
  share/doc/datenumformer/changelog.Debian${_gz}
  share/lintian/overrides/datenumformer)

set(_components dumfr)
# On Windows the window is the Win32 program, in the window's component.
if(EXE_SUFFIX STREQUAL ".exe" AND NOT WITH_APP)
  list(APPEND _components datenumformer)
  set(_datenumformer_files bin/Datenumformer.exe)
endif()
if(WITH_APP)
  list(APPEND _components datenumformer)
endif()
set(_faults "")
foreach(_component IN LISTS _components)
  set(_root ${PREFIX}/${_component})
  file(REMOVE_RECURSE ${_root})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_root}
                          --component ${_component}
                  RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "cmake --install --component ${_component} failed:\n${_output}")
  endif()
  foreach(_file IN LISTS _${_component}_files)
    if(NOT EXISTS ${_root}/${_file})
      list(APPEND _faults "${_component}: ${_file} is not installed")
    endif()
  endforeach()
  file(GLOB_RECURSE _installed RELATIVE ${_root} ${_root}/*)
  set(_${_component}_installed ${_installed})
  file(REMOVE_RECURSE ${_root})
endforeach()

if(WITH_APP)
  if(NOT _datenumformer_installed MATCHES "share/metainfo/[^;]*\\.metainfo\\.xml")
    list(APPEND _faults "datenumformer: share/metainfo/*.metainfo.xml is not installed")
  endif()
endif()
# The tool's package is all a build server gets: nothing of the window may be in it, and
# nothing of the tool in the window's, since that depends on it.
foreach(_file IN LISTS _dumfr_installed)
  if(NOT _file IN_LIST _dumfr_files)
    list(APPEND _faults "dumfr: ${_file} belongs to no file of the tool's package")
  endif()
endforeach()
foreach(_file IN LISTS _dumfr_files)
  if(_file IN_LIST _datenumformer_installed)
    list(APPEND _faults "datenumformer: ${_file} is the tool's, in the window's package too")
  endif()
endforeach()

if(_faults)
  list(JOIN _faults "\n  " _text)
  message(FATAL_ERROR "The packages are incomplete:\n  ${_text}")
endif()
message(STATUS "Each package installs its files: ${_components}")
