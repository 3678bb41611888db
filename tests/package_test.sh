#!/usr/bin/env bash
# How wavetab reaches its users, tried for real:
#   package_test.sh consumer <build dir> <source dir>   install, then build a CMake consumer (Make, Ninja)
#   package_test.sh deb <build dir> <source dir>        make the .deb, check it with lintian,
#                                                       unpack it, run what is inside
#   package_test.sh man <build dir> <source dir>        lint the manual pages
set -euo pipefail
what=$1 build=$(cd "$2" && pwd) src=$(cd "$3" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: got [$1], want [$2]"; }
# A part whose tools the machine lacks is skipped (ctest: SKIP_RETURN_CODE 77).
need() {
  local tool=$1 package=$2
  command -v "$tool" >/dev/null || { echo "skipped: needs $tool (apt-get install $package)"; exit 77; }
}

consumer() {
  cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
  oscillator_consumer
  consumer_with "Unix Makefiles" "Añadido[1]#.h" "añadido[1]#"
  # CMake's Makefile generators cannot write ';' into their dependency files;
  # Ninja takes it.
  if command -v ninja >/dev/null; then
    consumer_with Ninja "Añadido;[1]#.h" "añadido;[1]#"
  else
    echo "skipped: the Ninja consumer (apt-get install ninja-build)"
  fi
}

# The installed oscillator header through find_package: strict C++11, no
# exceptions, no RTTI, a const table; one note's first level and samples.
oscillator_consumer() {
  local p="$tmp/osc" b="$tmp/build-osc"
  mkdir -p "$p"
  cat >"$p/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(play LANGUAGES CXX)
find_package(wavetab 1 REQUIRED)
add_executable(play main.cpp)
target_link_libraries(play PRIVATE wavetab::oscillator)
set_target_properties(play PROPERTIES CXX_STANDARD 11 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
target_compile_options(play PRIVATE -Wall -Wextra -pedantic-errors -Werror -fno-exceptions -fno-rtti)
CMAKE
  cat >"$p/main.cpp" <<'CPP'
#include <stdio.h>
#include <wavetab/oscillator.h>
extern const short sine[8] = {0, 23170, 32767, 23170, 0, -23170, -32767, -23170};
int main() {
    wavetab::Oscillator osc;
    if (!osc.set_wave(sine, 8)) return 1;
    osc.set_frequency(6000, 48000);  // one table value a sample
    for (int i = 0; i < 4; ++i) printf("%d ", static_cast<int>(osc.next()));
    printf("level %d\n", osc.level());
    return 0;
}
CPP
  cmake -S "$p" -B "$b" -DCMAKE_PREFIX_PATH="$tmp/prefix" >/dev/null
  cmake --build "$b" >/dev/null
  # On the values the B-spline gives (x[-1] + 4 x[0] + x[1]) / 6.
  expect_eq "$("$b/play")" "0 20907 29568 20907 level 0" "oscillator consumer"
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
  need dpkg-deb dpkg
  need dpkg-shlibdeps dpkg-dev
  need file file
  need lintian lintian
  cpack -G DEB -B "$tmp/pkg" --config "$build/CPackConfig.cmake" >/dev/null
  local debs=("$tmp"/pkg/*.deb)
  [ -f "${debs[0]}" ] || fail "no .deb made"
  # Debian's own checker: any error or warning fails, overridden tags aside
  # (each override says why in the package).
  local report status=0
  report=$(lintian --fail-on error,warning "${debs[0]}" 2>&1) || status=$?
  [ "$status" -eq 0 ] && ! grep -q '^[EW]:' <<<"$report" || fail "lintian (status $status): $report"
  dpkg-deb -x "${debs[0]}" "$tmp/root"
  for f in usr/bin/wavetab usr/share/man/man1/wavetab.1.gz usr/lib/cmake/wavetab/wavetabConfig.cmake \
           usr/share/doc/wavetab/copyright usr/share/doc/wavetab/changelog.gz; do
    [ -f "$tmp/root/$f" ] || fail "$f is not in the package"
  done
  # The companion, where this build has it: a dynamically linked program,
  # whose libraries the package's Depends must bring.
  if [ -x "$build/wavebank/wavebank" ]; then
    for f in usr/bin/wavebank usr/share/man/man1/wavebank.1.gz; do
      [ -f "$tmp/root/$f" ] || fail "$f is not in the package"
    done
    local depends; depends=$(dpkg-deb -f "${debs[0]}" Depends)
    [[ $depends == *libsndfile1* ]] || fail "Depends lacks libsndfile1: [$depends]"
    expect_eq "$("$tmp/root/usr/bin/wavebank" --version)" "$("$build/wavebank/wavebank" --version)" \
      "wavebank from the package"
  fi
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
  need groff groff-base
  need mandoc mandoc
  local page warnings
  for page in "$src"/man/*.1; do
    warnings=$(groff -mandoc -ww -z "$page" 2>&1)
    expect_eq "$warnings" "" "groff warnings"
    warnings=$(mandoc -Tlint -Wwarning "$page" 2>&1) || true
    expect_eq "$warnings" "" "mandoc warnings"
  done
}

"$what"
echo "$what: passed"
