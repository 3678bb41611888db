#!/usr/bin/env bash
# examples/meson-consumer built with Meson and Ninja, then built again as its
# wave folder changes:
#   meson_test.sh <wavetab program> <source dir>
# Exits 77 (skipped) where meson or ninja is missing.
set -euo pipefail
wavetab=$1 src=$(cd "$2" && pwd)
for tool in meson:meson ninja:ninja-build; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    echo "skipped: needs ${tool%%:*} (apt-get install ${tool#*:})"
    exit 77
  fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: got [$1], want [$2]"; }

cp -r "$src/examples" "$tmp/examples"
m="$tmp/examples/meson-consumer" w="$tmp/examples/waves" b="$tmp/build"
meson setup "$b" "$m" -Dwavetab="$wavetab" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "meson setup"; }
build() { ninja -C "$b" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "$1: the build failed"; }; }
names() { "$b/synth" | awk '{print $1}' | tr '\n' ' '; }
# Whether the last build ran wavetab, as its log says.
ran_wavetab() { grep -q 'wave tables' "$tmp/log"; }

build "first build"
expect_eq "$(names)" "pulse_25 sine triangle organ saw square 6 " "first build"
build "nothing changed"
ran_wavetab && fail "wavetab ran again with nothing changed"
grep -q 'no work to do' "$tmp/log" || fail "a second build still had work to do"
cp "$w/saw.h" "$w/Café.h"
build "a wave file added"
ran_wavetab || fail "a wave file added: wavetab did not run"
expect_eq "$(names)" "café pulse_25 sine triangle organ saw square 7 " "a wave file added"
mv "$w/Café.h" "$w/zz.h"
build "a wave file renamed"
expect_eq "$(names)" "pulse_25 sine triangle organ saw square zz 7 " "a wave file renamed"
rm "$w/zz.h"
build "a wave file removed"
expect_eq "$(names)" "pulse_25 sine triangle organ saw square 6 " "a wave file removed"
printf '123,\n%.0s' {1..64} >"$w/saw.h"
build "an edit inside a wave file"
ran_wavetab && fail "an edit inside a wave file ran wavetab, whose tables name files only"
expect_eq "$("$b/synth" | awk '$1 == "saw" {print $2}')" "123" "an edit inside a wave file"
# A folder wavetab refuses fails the build with wavetab's own line.
touch "$w/noise.h"
if ninja -C "$b" >"$tmp/log" 2>&1; then fail "a folder wavetab refuses still built"; fi
grep -q '^wavetab: .*/noise.h: the wave name "noise"' "$tmp/log" || { cat "$tmp/log" >&2; fail "wavetab's line is not in the build's output"; }
echo "meson: passed"
