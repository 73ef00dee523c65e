#!/usr/bin/env bash
# Installs the Windows installer silently into a fresh Wine prefix, checks what it put where
# (both programs in Program Files, the Start-menu entry, the entry in the list of installed
# programs, dumfr.exe on PATH when asked for), runs the installed dumfr --version, uninstalls
# silently and checks that nothing is left.
#
#   tests/installer/check_installer.sh SETUP.exe VERSION PREFIX
set -euo pipefail
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
version=$2
prefix=$3
here=$(cd "$(dirname "$0")/../.." && pwd)
run() { DUMFR_WINEPREFIX="$prefix" "$here/cmake/wine-run" --lf "$@"; }
fail() { echo "installer: $*" >&2; exit 1; }

DUMFR_WINEPREFIX="$prefix" "$here/cmake/wine-run" --stop
rm -rf "$prefix"
DUMFR_WINEPREFIX="$prefix" "$here/cmake/wine-run" --start
trap 'DUMFR_WINEPREFIX="$prefix" "$here/cmake/wine-run" --stop' EXIT

folder="$prefix/drive_c/Program Files/Datenumformer"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Datenumformer"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Datenumformer'
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

# Wine sees the host's root as drive Z:.
windows_setup="Z:${setup//\//\\}"
run "$windows_setup" /S /ADDTOPATH || fail "the silent install failed"
for file in Datenumformer.exe dumfr.exe Uninstall.exe; do
  [ -f "$folder/$file" ] || fail "no $file in Program Files"
done
[ -f "$menu/Datenumformer.lnk" ] || fail "no Start-menu entry"
entry=$(run reg query "$key" 2>/dev/null) || fail "no entry in the list of installed programs"
grep -q "DisplayVersion.*$version" <<<"$entry" || fail "the entry names no version $version"
grep -q 'UninstallString' <<<"$entry" || fail "the entry names no uninstaller"
path=$(run reg query "$environment" /v Path)
grep -qi 'C:\\Program Files\\Datenumformer' <<<"$path" || fail "dumfr.exe is not on PATH"
got=$(run 'C:\Program Files\Datenumformer\dumfr.exe' --version)
[ "$got" = "dumfr $version" ] || fail "the installed dumfr --version says '$got'"

# The uninstaller copies itself away and returns at once; the folder goes when it is done.
run 'C:\Program Files\Datenumformer\Uninstall.exe' /S || fail "the silent uninstall failed"
for _ in $(seq 300); do
  [ -e "$folder" ] || break
  sleep 0.1
done
[ ! -e "$folder" ] || fail "the uninstall left $(ls "$folder")"
[ ! -e "$menu" ] || fail "the uninstall left the Start-menu entry"
if run reg query "$key" >/dev/null 2>&1; then
  fail "the uninstall left the entry in the list of installed programs"
fi
path=$(run reg query "$environment" /v Path)
if grep -qi 'Datenumformer' <<<"$path"; then
  fail "the uninstall left the folder on PATH"
fi
echo "installer: installs, runs dumfr --version and uninstalls leaving nothing"
