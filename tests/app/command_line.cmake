# cmake -DPROGRAM=<datenumformer> -DVERSION=<x.y> -P command_line.cmake
cmake_minimum_required(VERSION 3.25)

# name|arguments (comma-separated)|exit code|regex of standard output|regex of standard error
set(_cases
    "help|--help|0|^Usage: datenumformer \\[OPTION\\].*--version|^$"
    "short_help|-h|0|^Usage: datenumformer|^$"
    "version|--version|0|^datenumformer ${VERSION}\n$|^$"
    "short_version|-V|0|^datenumformer ${VERSION}\n$|^$"
    "help_wins_over_the_rest|--unknown,--help|0|^Usage:|^$"
    "no_display||1|^$|datenumformer: error: cannot open the window: no display")
set(_faults "")
foreach(_case IN LISTS _cases)
  string(REPLACE "|" ";" _case "${_case}")
  list(GET _case 0 _name)
  list(GET _case 1 _args)
  list(GET _case 2 _code)
  list(GET _case 3 _out_re)
  list(GET _case 4 _err_re)
  string(REPLACE "," ";" _args "${_args}")
  # No display of any kind, and Qt left to choose its platform as on a desktop.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            --unset=QT_QPA_PLATFORM ${PROGRAM} ${_args}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err TIMEOUT 60)
  if(NOT _rc STREQUAL _code)
    list(APPEND _faults "${_name}: exit code ${_rc}, expected ${_code} (stderr: ${_err})")
  endif()
  if(NOT _out MATCHES "${_out_re}")
    list(APPEND _faults "${_name}: standard output was '${_out}'")
  endif()
  if(NOT _err MATCHES "${_err_re}")
    list(APPEND _faults "${_name}: standard error was '${_err}'")
  endif()
endforeach()
if(_faults)
  list(JOIN _faults "\n  " _text)
  message(FATAL_ERROR "datenumformer's command line:\n  ${_text}")
endif()
