# Shared by the scripts: package lists and the install step.
# shellcheck shell=bash

BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-translations-l10n fonts-dejavu-core)
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
               clang libclang-rt-14-dev xxd make)
# Checks of the desktop files the package installs (the tests skip them without these).
CHECK_PACKAGES=(appstream desktop-file-utils)
# What cpack needs for a Debian package with its library dependencies.
PACKAGE_PACKAGES=(dpkg-dev file)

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
