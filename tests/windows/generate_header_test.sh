#!/usr/bin/env bash
# wavetab_generate(... HEADER ... LEVELS) with the Windows programs, run under Wine:
#   generate_header_test.sh <source dir> <wine64> <wavetab.exe> <wavebank.exe> <wavetab> <wavebank> <skipped>
# One project is built twice, once with the Linux programs (the last two) and
# once with the Windows ones; the tables, the header, the levels and what the
# program prints (it plays a wave through its levels) must be the same, on
# the first build and after every wave is made longer, which only the
# dependency files wavebank.exe writes make the build notice for the header
# and the levels. Exits 77 when wavebank.exe could not be built here
# (scripts/build-windows-deps.sh left its reason in the file <skipped>).
set -euo pipefail
src=$1 wine=$2 wavetab_exe=$3 wavebank_exe=$4 wavetab=$5 wavebank=$6 skipped=$7
if [ ! -f "$wavebank_exe" ] && [ -f "$skipped" ]; then
  echo "skipped: wavebank.exe is not built: $(cat "$skipped")"
  exit 77
fi
command -v ninja >/dev/null || { echo "skipped: needs Ninja (apt-get install ninja-build)"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$tmp/bin"
for p in wavetab wavebank; do
  exe=${p}_exe
  printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$wine" "${!exe}" >"$tmp/bin/$p.exe.sh"
  chmod +x "$tmp/bin/$p.exe.sh"
done

wave() { local v=$1 n=$2 i; for ((i = 0; i < n; i++)); do printf '%d,\n' $((v + i)); done; }
p="$tmp/proj"
mkdir -p "$p/Wellen ü"
cat >"$p/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(h LANGUAGES CXX)
include("$src/cmake/WavetabGenerate.cmake")
# The oscillator header's target, as find_package(wavetab) defines it.
add_library(wavetab_oscillator INTERFACE)
target_include_directories(wavetab_oscillator INTERFACE "$src/include")
add_library(wavetab::oscillator ALIAS wavetab_oscillator)
add_executable(synth main.cpp)
wavetab_generate(synth DIRECTORY "Wellen ü" NAMESPACE klang CONST HEADER klang/bank.hpp LEVELS)
CMAKE
cat >"$p/main.cpp" <<'CPP'
#include <stdio.h>
#include "klang/bank.hpp"
#include "wavename.inc"
int main() {
    for (int w = 0; w < klang::wave_count; ++w)
        printf("%s %d %d\n", klang::wavenames[w], klang::waves[w * klang::wave_length],
               klang::waves[(w + 1) * klang::wave_length - 1]);
    printf("%d of %d\n", klang::wave_count, klang::wave_length);
    wavetab::Oscillator osc;
    if (!osc.set_wave(klang::wave_levels, klang::wave::saw)) return 1;
    osc.set_frequency(440.0, 48000.0);
    double sum = 0;
    for (int i = 0; i < 4800; ++i) sum += osc.next();
    printf("%u levels, level %d, %.3f\n", klang::wave_levels.count, osc.level(), sum);
}
CPP

# Builds the project with one pair of programs in build folder $1; prints
# what the program printed, then the generated files.
build() {
  local b=$1 wt=$2 wb=$3
  [ -d "$b" ] || cmake -S "$p" -B "$b" -G Ninja -DWAVETAB_EXECUTABLE="$wt" -DWAVEBANK_EXECUTABLE="$wb" >/dev/null
  cmake --build "$b" >"$b.log" 2>&1 || { cat "$b.log" >&2; fail "the build in $b failed"; }
  "$b/synth"
  find "$b" -path '*wavetab*' -type f \( -name '*.hpp' -o -name 'waves.cpp' -o -name 'wavename.inc' -o -name 'wave_levels.cpp' \) \
    -not -path '*/stage/*' | sort | while read -r f; do echo "== ${f#"$b"/}"; cat "$f"; done
}

# The project built with the Linux and with the Windows programs: the same
# tables, header, levels and program output, which it prints.
build_both() {
  local linux windows
  linux=$(build "$tmp/linux" "$wavetab" "$wavebank")
  windows=$(build "$tmp/windows" "$tmp/bin/wavetab.exe.sh" "$tmp/bin/wavebank.exe.sh")
  [ "$windows" = "$linux" ] || fail "$1: Windows gave [$windows], Linux [$linux]"
  printf '%s\n' "$windows"
}

wave 100 4 >"$p/Wellen ü/Saw.h"
wave 200 4 >"$p/Wellen ü/pulse-25.h"
windows=$(build_both "first build")
grep -q '^2 of 4$' <<<"$windows" || fail "first build: [$windows]"
grep -q '^== .*/levels/wave_levels.cpp$' <<<"$windows" || fail "first build: no levels: [$windows]"
played=$(grep ' levels, level ' <<<"$windows") || fail "first build: nothing played: [$windows]"

# Every wave longer: the same wave files, so only the header's dependency
# file tells the build to make the header again.
wave 100 8 >"$p/Wellen ü/Saw.h"
wave 200 8 >"$p/Wellen ü/pulse-25.h"
windows=$(build_both "after the edit")
grep -q '^2 of 8$' <<<"$windows" || fail "after the edit: the header was not made again: [$windows]"
[ "$(grep ' levels, level ' <<<"$windows")" != "$played" ] ||
  fail "after the edit: the levels were not made again: [$windows]"
echo "ok"
