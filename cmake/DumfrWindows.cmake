# Settings of every Windows build, and the resources of its programs.
enable_language(RC)

# The wide-character Windows API throughout, and <windows.h> without its rarely used parts and
# without the min and max macros that break std::min and std::max.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

if(MINGW)
  # Each program is one self-contained file: libstdc++, libgcc and winpthread are linked in,
  # so that only Windows' own DLLs are left to import.
  add_link_options(-static)
endif()

set(_dumfr_windows_dir ${CMAKE_CURRENT_LIST_DIR}/windows)
set(DUMFR_WINDOWS_MANIFEST ${_dumfr_windows_dir}/program.manifest)
set(DUMFR_WINDOWS_WINDOW_MANIFEST ${_dumfr_windows_dir}/window.manifest)
set(DUMFR_WINDOWS_ICON ${_dumfr_windows_dir}/datenumformer.ico)

# The resource compiler reports no dependencies: the files it reads are named here.
function(_dumfr_add_resources target rc)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} TARGET_DIRECTORY ${target} APPEND PROPERTY
               OBJECT_DEPENDS ${DUMFR_WINDOWS_MANIFEST} ${DUMFR_WINDOWS_WINDOW_MANIFEST}
                              ${DUMFR_WINDOWS_ICON})
endfunction()

# dumfr_windows_manifest(TARGET)
# Gives a program the manifest of the shipped programs (UTF-8 as its code page, long paths,
# Windows 10 and 11, no elevation), so that tests run as the shipped programs do.
function(dumfr_windows_manifest target)
  set(rc ${PROJECT_BINARY_DIR}/windows/manifest.rc)
  configure_file(${_dumfr_windows_dir}/manifest.rc.in ${rc} @ONLY)
  _dumfr_add_resources(${target} ${rc})
endfunction()

# dumfr_windows_program(TARGET DESCRIPTION text)
# The manifest and a version resource: the project's version, the description and the file
# name as Explorer shows them in the file's properties.
function(dumfr_windows_program target)
  cmake_parse_arguments(P "" "DESCRIPTION;TEMPLATE" "" ${ARGN})
  if(NOT P_TEMPLATE)
    set(P_TEMPLATE program.rc.in)
  endif()
  set(DUMFR_RC_DESCRIPTION "${P_DESCRIPTION}")
  get_target_property(DUMFR_RC_NAME ${target} OUTPUT_NAME)
  if(NOT DUMFR_RC_NAME)
    set(DUMFR_RC_NAME ${target})
  endif()
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      set(DUMFR_RC_VERSION_${part} 0)
    else()
      set(DUMFR_RC_VERSION_${part} ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
  configure_file(${_dumfr_windows_dir}/${P_TEMPLATE} ${rc} @ONLY)
  _dumfr_add_resources(${target} ${rc})
endfunction()

# dumfr_windows_window_program(TARGET DESCRIPTION text)
# A program with a window: the manifest adds common controls 6 and per-monitor DPI awareness,
# and the resources carry the program's icon.
function(dumfr_windows_window_program target)
  cmake_parse_arguments(P "" "DESCRIPTION" "" ${ARGN})
  dumfr_windows_program(${target} DESCRIPTION "${P_DESCRIPTION}" TEMPLATE window.rc.in)
endfunction()
