#!/usr/bin/env bash
# How wavetab reaches its users, tried for real:
#   package_test.sh consumer <build dir> <source dir>   install, then build a CMake consumer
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
  cp -r "$src/examples/waves" "$tmp/waves"
  local before; before=$(ls -A "$tmp/waves")
  cmake -S "$src/examples/cmake-consumer" -B "$tmp/build" \
    -DCMAKE_PREFIX_PATH="$tmp/prefix" -DWAVES_DIR="$tmp/waves" >/dev/null
  cmake --build "$tmp/build" >/dev/null
  names() { "$tmp/build/synth" | awk '{print $1}' | tr '\n' ' '; }
  expect_eq "$(names)" "pulse_25 sine triangle organ saw square 6 " "first build"
  expect_eq "$(ls -A "$tmp/waves")" "$before" "nothing is written beside the wave files"

  # Names that CMake's own syntax would mangle pass untouched (';' aside:
  # CMake's Makefile generators cannot write it into their dependency files).
  cp "$tmp/waves/saw.h" "$tmp/waves/Añadido[1]#.h"
  cmake --build "$tmp/build" >/dev/null
  expect_eq "$(names)" "añadido[1]# pulse_25 sine triangle organ saw square 7 " "a wave file added"

  mv "$tmp/waves/Añadido[1]#.h" "$tmp/waves/zz@PROJECT_NAME@\${x}.h"
  cmake --build "$tmp/build" >/dev/null
  expect_eq "$(names)" "pulse_25 sine triangle organ saw square zz@project_name@\${x} 7 " "a wave file renamed"

  rm "$tmp/waves/zz@PROJECT_NAME@\${x}.h"
  cmake --build "$tmp/build" >/dev/null
  expect_eq "$(names)" "pulse_25 sine triangle organ saw square 6 " "a wave file removed"

  # A change of the folder that leaves the tables as they were compiles nothing.
  touch "$tmp/stamp"
  sleep 0.01
  : >"$tmp/waves/notes.txt"
  cmake --build "$tmp/build" >/dev/null
  expect_eq "$(find "$tmp/build" \( -name '*.o' -o -name synth \) -newer "$tmp/stamp")" "" "an unchanged table recompiled"

  sed -i '1s/^0,/123,/' "$tmp/waves/SINE.H"
  cmake --build "$tmp/build" >/dev/null
  expect_eq "$("$tmp/build/synth" | awk '$1 == "sine" {print $2}')" "123" "an edit inside a wave file"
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
