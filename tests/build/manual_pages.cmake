# cmake -DGROFF=<groff> -DPAGES=<page;...> -P manual_pages.cmake
#
# Fails when a manual page as the build fills it in makes groff warn (an unknown macro, an
# unclosed font, a line it cannot break) or still holds a @SETTING@ to fill in.
cmake_minimum_required(VERSION 3.25)

set(_faults "")
foreach(_page IN LISTS PAGES)
  execute_process(COMMAND ${GROFF} -man -ww -z -Tutf8 ${_page}
                  RESULT_VARIABLE _result ERROR_VARIABLE _warnings OUTPUT_QUIET)
  if(NOT _result EQUAL 0 OR NOT _warnings STREQUAL "")
    list(APPEND _faults "${_page}: ${_warnings}")
  endif()
  file(STRINGS ${_page} _unfilled REGEX "@[A-Z_]+@")
  if(_unfilled)
    list(APPEND _faults "${_page}: not filled in: ${_unfilled}")
  endif()
endforeach()
if(_faults)
  list(JOIN _faults "\n  " _text)
  message(FATAL_ERROR "Manual pages with faults:\n  ${_text}")
endif()
message(STATUS "The manual pages render without a warning")
