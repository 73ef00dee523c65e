# cmake -DSOURCE_DIR=<folder holding src/> -P module_layers.cmake
#
# Fails when a core module includes a Qt header or a header of a module above it, or when a
# module other than platform includes a header of the operating system. The layers, lowest
# first:
#   packer                         the standard library only
#   platform                       the standard library and the operating system
#   base                           platform
#   filelist, support, reader      base, platform and packer
#   generator                      base, platform, packer and the file list it reads its rows from
#   cli                            the whole core
#   program                        the core below cli: base, platform, packer, filelist, generator
#                                  and support (the program's event policy, without a toolkit)
#   app                            everything, Qt included (not checked)
#   win32                          the core and program, and the Windows API; never Qt
# Every folder of src/ must be named here, so that a new module cannot slip past the check.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "module_layers.cmake: SOURCE_DIR is not set")
endif()

set(_modules packer platform base filelist generator support reader cli program app win32)
set(_may_include_packer "")
set(_may_include_platform "")
set(_may_include_base platform)
set(_may_include_filelist base platform packer)
set(_may_include_support base platform packer)
set(_may_include_reader base platform packer)
set(_may_include_generator base platform packer filelist)
set(_may_include_cli base platform packer filelist generator support reader)
set(_may_include_program base platform packer filelist generator support)
set(_may_include_win32 base platform packer filelist generator support reader program app)
# Headers that call the system; the processor's own (emmintrin.h) are not among them.
set(_system_headers_regex
    "^(unistd|fcntl|dirent|sched|pthread|poll|termios|signal|spawn|windows|io|direct|shellapi|winbase|errno)\\.h$|^sys/|^csignal$|^filesystem$")

set(_faults "")
file(GLOB _folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
foreach(_module IN LISTS _folders)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/src/${_module})
    continue()
  endif()
  if(NOT _module IN_LIST _modules)
    list(APPEND _faults "src/${_module} belongs to no layer: name it in tests/build/module_layers.cmake")
    continue()
  endif()
  if(_module STREQUAL "app")
    continue()
  endif()
  file(GLOB_RECURSE _files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/src/${_module}/*.h ${SOURCE_DIR}/src/${_module}/*.hpp
       ${SOURCE_DIR}/src/${_module}/*.cpp ${SOURCE_DIR}/src/${_module}/*.cc
       ${SOURCE_DIR}/src/${_module}/*.inc)
  foreach(_file IN LISTS _files)
    file(STRINGS ${SOURCE_DIR}/${_file} _lines REGEX "^[ \t]*#[ \t]*include")
    foreach(_line IN LISTS _lines)
      if(NOT _line MATCHES "include[ \t]*[<\"]([^>\"]+)[>\"]")
        continue()
      endif()
      set(_header "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "/.*" "" _first "${_header}")
      get_filename_component(_name "${_header}" NAME)
      if(NOT _module MATCHES "^(platform|win32)$" AND _header MATCHES "${_system_headers_regex}")
        list(APPEND _faults "${_file} includes the system header ${_header}: only platform may")
      elseif(_first MATCHES "^Q[A-Za-z]" OR _first MATCHES "^qt" OR _name MATCHES "^q[a-z_]+\\.h$")
        list(APPEND _faults "${_file} includes the Qt header ${_header}")
      elseif(_first STREQUAL "..")
        list(APPEND _faults "${_file} includes ${_header} from outside its module's folder")
      elseif(_header MATCHES "/" AND _first IN_LIST _modules AND NOT _first STREQUAL _module)
        if(NOT _first IN_LIST _may_include_${_module})
          list(APPEND _faults "${_file} includes ${_header}: ${_module} may not use ${_first}")
        elseif(_first STREQUAL "app" AND NOT _header STREQUAL "app/settings_file.h")
          # Of the window's folder only the settings file is plain C++.
          list(APPEND _faults "${_file} includes ${_header}: of app only app/settings_file.h is free of Qt")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(_faults)
  list(JOIN _faults "\n  " _text)
  message(FATAL_ERROR "Module layers broken:\n  ${_text}")
endif()
message(STATUS "Module layers hold")
