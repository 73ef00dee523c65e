# cmake -DPROGRAM=<file.exe> -DOBJDUMP=<objdump> -DWINDRES=<windres> -DVERSION=<x.y>
#       -P windows_program.cmake
#
# A Windows program must be one self-contained file: it may import only DLLs that Windows
# itself ships (no libstdc++, libgcc or winpthread DLL beside it). Its resources must carry
# the manifest (UTF-8 code page, long paths) and the project's version.
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "No program ${PROGRAM}")
endif()
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
                RESULT_VARIABLE _result OUTPUT_VARIABLE _headers ERROR_VARIABLE _error)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed:\n${_error}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" _imports "${_headers}")
if(NOT _imports)
  message(FATAL_ERROR "${PROGRAM} imports no DLL at all: not a Windows program?")
endif()

# Windows' own DLLs; a further one that Windows ships may join the list.
set(_system
  advapi32 bcrypt comctl32 comdlg32 crypt32 dbghelp gdi32 iphlpapi kernel32 kernelbase msvcrt
  ntdll ole32 oleaut32 psapi rpcrt4 secur32 shell32 shlwapi ucrtbase user32 userenv version
  winhttp wininet ws2_32)
set(_foreign "")
set(_names "")
foreach(_line IN LISTS _imports)
  string(REGEX REPLACE "^DLL Name: *" "" _dll "${_line}")
  string(STRIP "${_dll}" _dll)
  list(APPEND _names ${_dll})
  string(TOLOWER "${_dll}" _lower)
  string(REGEX REPLACE "\\.dll$" "" _lower "${_lower}")
  if(NOT _lower IN_LIST _system AND NOT _lower MATCHES "^api-ms-win-")
    list(APPEND _foreign ${_dll})
  endif()
endforeach()
if(_foreign)
  list(JOIN _foreign ", " _text)
  message(FATAL_ERROR
    "${PROGRAM} needs DLLs that Windows does not have: ${_text} (is it linked with -static?)")
endif()

execute_process(COMMAND ${WINDRES} -J coff -O rc -i ${PROGRAM}
                RESULT_VARIABLE _result OUTPUT_VARIABLE _resources ERROR_VARIABLE _error)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} has no resources that ${WINDRES} can read:\n${_error}")
endif()
set(_missing "")
foreach(_wanted
    "1 24 /\\* RT_MANIFEST \\*/"
    "<activeCodePage[^>]*>UTF-8</activeCodePage>"
    "<longPathAware[^>]*>true</longPathAware>"
    "1 VERSIONINFO"
    "VALUE \"ProductVersion\", \"${VERSION}\"")
  if(NOT _resources MATCHES "${_wanted}")
    list(APPEND _missing "${_wanted}")
  endif()
endforeach()
# A window (-DWINDOW=ON) needs common controls 6, per-monitor DPI awareness and its icon, and
# starts without a console.
set(_window_wanted
    "Microsoft\\.Windows\\.Common-Controls\"+ version=\"+6\\.0\\.0\\.0"
    "<dpiAwareness[^>]*>PerMonitorV2"
    "1 14 /\\* RT_GROUP_ICON \\*/")
foreach(_wanted IN LISTS _window_wanted)
  if(WINDOW AND NOT _resources MATCHES "${_wanted}")
    list(APPEND _missing "${_wanted}")
  endif()
endforeach()
if(WINDOW AND NOT _headers MATCHES "Subsystem[ \t]+0*2[ \t]")
  list(APPEND _missing "the Windows GUI subsystem")
endif()
if(_missing)
  list(JOIN _missing "\n  " _text)
  message(FATAL_ERROR "The resources of ${PROGRAM} lack:\n  ${_text}")
endif()
list(JOIN _names ", " _text)
message(STATUS "${PROGRAM} imports only ${_text}, and has its manifest and version")
