# Cross build for 64-bit Windows with MinGW-w64 (POSIX thread model), on Debian:
#
#   cmake -S . -B build/windows -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake
#   cmake --build build/windows
#   ctest --test-dir build/windows
#
# Programs of the tree (the tests, build steps that run a tool of the tree) run under Wine
# through cmake/wine-run, in the Wine prefix build/windows/wineprefix of the build folder
# (DUMFR_WINEPREFIX chooses another). `cmake/wine-run --stop` ends that prefix's Wine server.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_dumfr_mingw x86_64-w64-mingw32)
# The -posix compilers: std::thread and std::mutex need the POSIX thread model.
set(CMAKE_C_COMPILER ${_dumfr_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_dumfr_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_dumfr_mingw}-windres)

# Libraries, headers and packages come from the MinGW tree only; programs (the build's own
# tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${_dumfr_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C runtime ends the lines of its text mode with CR LF; --lf drops the CRs from what the
# programs write to standard output, which ctest and the test discovery then read as from a
# native build.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run --lf --prefix=${CMAKE_BINARY_DIR}/wineprefix)
