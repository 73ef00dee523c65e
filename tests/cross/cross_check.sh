#!/usr/bin/env bash
# The Windows tool and the one of this system give the same bytes from the same inputs:
#
#   cross_check.sh NATIVE_DUMFR WINE_RUN DUMFR_EXE
#
# Sources of every kind (packed and not, both dialects, a folder with subfolders, names with
# umlauts, bytes a text mode would change), packed streams, and what list, verify and extract
# make of a source. Each case names itself when it fails.
set -uo pipefail

native=$(realpath "$1")
wine_run=$(realpath "$2")
exe=$(realpath "$3")

work=$(mktemp -d "${TMPDIR:-/tmp}/dumfr_cross_XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
windows() { "$wine_run" "$exe" "$@"; }

# The inputs: text with CR LF and a Ctrl-Z (a text-mode read ends there), random bytes, a
# repetitive file larger than the largest window, an empty file, and umlauts in names of both
# files and folders.
mkdir -p in/sub/deeper "in/Ordner mit Ümlaut"
printf 'line one\r\nline two\r\n\x1a after the end of a text file\n' > in/a.txt
head -c 70000 /dev/urandom > in/sub/random.bin
for i in $(seq 1 3000); do echo "row $i of a table that repeats itself"; done > in/sub/deeper/table.txt
: > in/sub/empty.dat
printf 'Grüße aus Köln\r\n' > "in/Ordner mit Ümlaut/Größe ändern.txt"
printf '\x00\x1a\r\n\x1a\x00' > "in/sub/Übung.bin"
printf 'zz' > in/Z_upper.txt

# Sources, the same byte for byte.
check_generate() {
  local name=$1
  shift
  "$native" generate -q --seed 7 -o "linux_$name.pb" "$@" || { fail "$name: dumfr generate"; return; }
  windows generate -q --seed 7 -o "windows_$name.pb" "$@" || { fail "$name: dumfr.exe generate"; return; }
  cmp -s "linux_$name.pb" "windows_$name.pb" || fail "$name: the sources differ"
}
check_generate packed400 --subfolders in
check_generate plain39 --no-pack --dialect 3.9x --delete-all --subfolders in
check_generate level1 --level 1 --no-dialog --subfolders in
check_generate top in in/sub/random.bin "in/Ordner mit Ümlaut/Größe ändern.txt"
check_generate jobs1 --jobs 1 --subfolders in

# A second run onto an output that is there already replaces it.
windows generate -q --seed 7 -o windows_packed400.pb --subfolders in ||
  fail "a second run onto an existing output"
cmp -s linux_packed400.pb windows_packed400.pb || fail "the replaced source differs"

# An output that is one of the inputs under another spelling is refused.
cp in/a.txt in/source.pb
if windows generate -q -o 'in\.\source.pb' in/source.pb 2>/dev/null; then
  fail "an output that is one of the inputs was written"
fi
cmp -s in/a.txt in/source.pb || fail "the input named as output was changed"
rm in/source.pb

# What list and verify tell of a source.
for verb in list verify; do
  "$native" "$verb" linux_packed400.pb > "linux_$verb.txt" || fail "dumfr $verb"
  windows "$verb" linux_packed400.pb > "windows_$verb.txt" || fail "dumfr.exe $verb"
  cmp -s "linux_$verb.txt" "windows_$verb.txt" || fail "$verb tells another story"
done

# extract gives back every file, umlauts and all (the folders are not kept in a source).
windows extract linux_packed400.pb out > /dev/null || fail "dumfr.exe extract"
while IFS= read -r -d '' file; do
  base=$(basename "$file")
  [ -s "$file" ] || continue  # an empty file has no block
  cmp -s "$file" "out/$base" || fail "extract: $base differs or is missing"
done < <(find in -type f -print0)

# Packed streams, the same byte for byte, and each side unpacks the other's.
for level in 1 5 10; do
  for input in in/sub/deeper/table.txt in/sub/random.bin "in/sub/Übung.bin"; do
    tag="$level-$(basename "$input")"
    "$native" pack --level "$level" "$input" "linux_$tag.jc" 2>/dev/null
    native_status=$?
    windows pack --level "$level" "$input" "windows_$tag.jc" 2>/dev/null
    windows_status=$?
    [ "$native_status" = "$windows_status" ] || { fail "pack $tag: exit $native_status against $windows_status"; continue; }
    [ "$native_status" = 0 ] || continue  # data that does not get smaller is not written
    cmp -s "linux_$tag.jc" "windows_$tag.jc" || fail "pack $tag: the streams differ"
    windows unpack "linux_$tag.jc" "back_$tag" && cmp -s "$input" "back_$tag" ||
      fail "unpack $tag on Windows"
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures cases failed" >&2
  exit 1
fi
echo "Windows and this system agree"
