# Settings of every Windows build.

# The wide-character Windows API throughout, and <windows.h> without its rarely used parts and
# without the min and max macros that break std::min and std::max.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

if(MINGW)
  # Each program is one self-contained file: libstdc++, libgcc and winpthread are linked in,
  # so that only Windows' own DLLs are left to import.
  add_link_options(-static)
endif()
