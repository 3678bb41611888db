#!/usr/bin/env bash
# How wavetab reaches its users, tried for real:
#   package_test.sh consumer <build dir> <source dir>   install, then build a CMake consumer (Make, Ninja)
#   package_test.sh deb <build dir> <source dir>        make the .deb, unpack it, run what is inside
#   package_test.sh man <build dir> <source dir>        lint the manual
set -euo pipefail
what=$1 build=$(cd "$2" && pwd) src=$(cd "$3" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: got [$1], want [$2]"; }

consumer() {
  cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
  consumer_with "Unix Makefiles" "Añadido[1]#.h" "añadido[1]#"
  # CMake's Makefile generators cannot write ';' into their dependency files;
  # Ninja takes it.
  if command -v ninja >/dev/null; then
    consumer_with Ninja "Añadido;[1]#.h" "añadido;[1]#"
  else
    echo "skipped: the Ninja consumer (apt-get install ninja-build)"
  fi
}

# The add/rename/remove/edit cycle with one generator, <added file> holding
# names that CMake's own syntax would mangle.
consumer_with() {
  local gen=$1 added=$2 added_name=$3 b="$tmp/build-${1// /}" w="$tmp/waves-${1// /}"
  cp -r "$src/examples/waves" "$w"
  local before; before=$(ls -A "$w")
  cmake -G "$gen" -S "$src/examples/cmake-consumer" -B "$b" \
    -DCMAKE_PREFIX_PATH="$tmp/prefix" -DWAVES_DIR="$w" >/dev/null
  cmake --build "$b" >/dev/null
  names() { "$b/synth" | awk '{print $1}' | tr '\n' ' '; }
  expect_eq "$(names)" "pulse_25 sine triangle organ saw square 6 " "$gen: first build"
  expect_eq "$(ls -A "$w")" "$before" "$gen: nothing is written beside the wave files"

  cp "$w/saw.h" "$w/$added"
  cmake --build "$b" >/dev/null
  expect_eq "$(names)" "$added_name pulse_25 sine triangle organ saw square 7 " "$gen: a wave file added"

  mv "$w/$added" "$w/zz@PROJECT_NAME@\${x}.h"
  cmake --build "$b" >/dev/null
  expect_eq "$(names)" "pulse_25 sine triangle organ saw square zz@project_name@\${x} 7 " "$gen: a wave file renamed"

  rm "$w/zz@PROJECT_NAME@\${x}.h"
  cmake --build "$b" >/dev/null
  expect_eq "$(names)" "pulse_25 sine triangle organ saw square 6 " "$gen: a wave file removed"

  # A change of the folder that leaves the tables as they were compiles nothing.
  touch "$tmp/stamp"
  sleep 0.01
  : >"$w/notes.txt"
  cmake --build "$b" >/dev/null
  expect_eq "$(find "$b" \( -name '*.o' -o -name synth \) -newer "$tmp/stamp")" "" "$gen: an unchanged table recompiled"

  sed -i '1s/^0,/123,/' "$w/SINE.H"
  cmake --build "$b" >/dev/null
  expect_eq "$("$b/synth" | awk '$1 == "sine" {print $2}')" "123" "$gen: an edit inside a wave file"
}

deb() {
  cpack -G DEB -B "$tmp/pkg" --config "$build/CPackConfig.cmake" >/dev/null
  local debs=("$tmp"/pkg/*.deb)
  [ -f "${debs[0]}" ] || fail "no .deb made"
  dpkg-deb -x "${debs[0]}" "$tmp/root"
  for f in usr/bin/wavetab usr/share/man/man1/wavetab.1 usr/lib/cmake/wavetab/wavetabConfig.cmake; do
    [ -f "$tmp/root/$f" ] || fail "$f is not in the package"
  done
  mkdir "$tmp/fixture"
  : >"$tmp/fixture/bell.h"
  : >"$tmp/fixture/SINE.H"
  local out; out=$(cd "$tmp/fixture" && "$tmp/root/usr/bin/wavetab" | od -An -c | tr -s ' ')
  expect_eq "$out" " \r \n 2 f i l e s \r \n" "standard output"
  expect_eq "$(cat "$tmp/fixture/waves.cpp")" \
    "$(printf 'short waves[] = {\r\n#include "SINE.H"\r\n#include "bell.h"\r\n0 };')" "waves.cpp"
  expect_eq "$(cat "$tmp/fixture/wavename.inc")" \
    "$(printf 'static char *wavenames[] = {\r\n"sine",\r\n"bell",\r\n"noise" };')" "wavename.inc"
}

man() {
  local page="$src/man/wavetab.1" warnings
  warnings=$(groff -mandoc -ww -z "$page" 2>&1)
  expect_eq "$warnings" "" "groff warnings"
  warnings=$(mandoc -Tlint -Wwarning "$page" 2>&1) || true
  expect_eq "$warnings" "" "mandoc warnings"
}

"$what"
echo "$what: passed"
