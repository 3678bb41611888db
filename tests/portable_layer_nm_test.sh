#!/usr/bin/env bash
# The portable layer asks for nothing that only Linux has:
#   portable_layer_nm_test.sh <nm> <portable layer objects...> [-- <Linux layer object>]
# The Linux layer's object, where given, must show the Linux-only calls it
# makes, so that a check that finds nothing is known to be able to find.
set -euo pipefail
nm=$1
shift
linux_only='renameat2|syscall|sync_file_range|getdents64|statx|copy_file_range'
# The undefined symbols of objects, one bare name a line: no @VERSION
# (ELF) or $SUFFIX, nor the leading underscore of Mach-O's C names.
undefined() {
  "$nm" -u "$@" | awk 'NF >= 2 && $(NF-1) == "U" { n = $NF; sub(/[@$].*/, "", n); print n }' |
    sed 's/^_\([a-z]\)/\1/' | sort -u
}
portable=() control=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do portable+=("$1"); shift; done
[ $# -gt 0 ] && { shift; control=("$@"); }
[ ${#portable[@]} -gt 0 ] || { echo "usage: $0 <nm> <objects...> [-- <Linux layer object>]" >&2; exit 2; }

# Read first, so that an nm that fails stops the check.
symbols=$(undefined "${portable[@]}")
found=$(grep -Ex "$linux_only" <<<"$symbols" || true)
if [ -n "$found" ]; then
  echo "FAIL: the portable layer references Linux-only functions:" $found >&2
  exit 1
fi
# A real list of its calls: the check read what it was meant to read.
grep -qx fdopendir <<<"$symbols" || { echo "FAIL: no fdopendir among the portable layer's references" >&2; exit 1; }
echo "ok: the portable layer references none of: ${linux_only//|/ }"
if [ ${#control[@]} -gt 0 ]; then
  symbols=$(undefined "${control[@]}")
  seen=$(grep -Ex "$linux_only" <<<"$symbols" | tr '\n' ' ' || true)
  [ -n "$seen" ] || { echo "FAIL: the Linux layer shows none of its Linux-only calls either" >&2; exit 1; }
  echo "ok: the Linux layer's own, as the check sees them: $seen"
fi
