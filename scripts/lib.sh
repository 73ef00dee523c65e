# Shared by the scripts: package lists and the install step.
# shellcheck shell=bash

BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-translations-l10n fonts-dejavu-core)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
               clang libclang-rt-14-dev xxd make)
# Checks of the desktop files the package installs and of the zsh completion (the tests skip
# them without these).
CHECK_PACKAGES=(appstream desktop-file-utils zsh)
# What cpack needs for Debian packages with their library dependencies, and lintian, which
# checks them; groff renders the manual page as text for the Windows zip.
PACKAGE_PACKAGES=(dpkg-dev file groff-base lintian)
# The Windows build: MinGW-w64's compilers with POSIX threads and Wine to run its programs;
# Xvfb gives the Win32 window's tests a display, NSIS makes the installer.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine xvfb xauth nsis)

# ensure_packages PKG...: installs the missing ones with apt-get when root;
# otherwise prints the one command that would do it and fails.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Some packages are missing. Install them with:"
    echo "  sudo apt-get install ${missing[*]}"
    exit 1
  fi
}

# DUMFR_JOBS caps the parallel jobs of builds and tests (default: every core).
njobs() { echo "${DUMFR_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# configure_windows BUILD_DIR [CMAKE_ARGUMENT...]: configures the cross build for Windows
# (MinGW-w64) in BUILD_DIR.
configure_windows() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake "$@" >/dev/null
}

# start_wine BUILD_DIR / stop_wine BUILD_DIR: the Wine prefix BUILD_DIR/wineprefix, in which
# the programs of that Windows build run (cmake/wine-run). Starting sets the prefix up when it
# is new and starts its Wine server, which then stays until stop_wine.
start_wine() { DUMFR_WINEPREFIX="$PWD/$1/wineprefix" cmake/wine-run --start; }
stop_wine() {
  if [ -d "$1/wineprefix" ]; then
    DUMFR_WINEPREFIX="$PWD/$1/wineprefix" cmake/wine-run --stop
  fi
}

# start_xvfb FILE: starts Xvfb on a free display and writes its number to FILE; prints the
# server's process id. Fails when no server came up within ten seconds.
start_xvfb() {
  local file=$1 pid i
  rm -f "$file"
  command -v Xvfb >/dev/null 2>&1 || return 1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 </dev/null &
  pid=$!
  for i in $(seq 100); do
    if [ -s "$file" ]; then
      echo "$pid"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  return 1
}
