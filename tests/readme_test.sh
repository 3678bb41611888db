#!/usr/bin/env bash
# The README's commands and code, run as a reader would run them:
#   readme_test.sh first <build dir> <source dir>    the first command, on a copy of the source tree;
#                                                    the test command is the one CI runs
#   readme_test.sh journey <build dir> <source dir>  the five minutes, block by block, then its CMake
#                                                    lines, and every link of the page
# Exits 77 (skipped), naming the packages, where wavebank was not built.
set -euo pipefail
what=$1 build=$(cd "$2" && pwd) src=$(cd "$3" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: got [$1], want [$2]"; }

# Each fenced block of README.md into $tmp/blocks/<n>.<language>, numbered
# from 1 in the page's order.
mkdir "$tmp/blocks"
awk -v dir="$tmp/blocks" '
  /^```[a-z]+$/ && !file { n++; file = sprintf("%s/%02d.%s", dir, n, substr($0, 4)); printf "" >file; next }
  /^```$/ && file { close(file); file = ""; next }
  file { print >>file }
' "$src/README.md"
blocks=("$tmp"/blocks/*)
[ ${#blocks[@]} -ge 6 ] || fail "README.md: only ${#blocks[@]} code blocks"

first() {
  local first=${blocks[0]} second=${blocks[1]}
  # Where setup-deps.sh could not install libsndfile and kissfft, there is
  # no wavebank to build.
  [ -x "$build/wavebank/wavebank" ] || { echo "skipped: needs wavebank (apt-get install libsndfile1-dev libkissfft-dev pkg-config)"; exit 77; }
  [[ $first == *.sh && $second == *.sh ]] || fail "README.md does not open with two sh blocks"
  # CI runs the test command exactly as the README gives it.
  expect_eq "$(tail -1 "$src/.ci/run")" "$(cat "$second")" "the test command of .ci/run"
  # The first command on a fresh copy of the source tree: it must build
  # wavetab and wavebank and write the tables of the bundled waves.
  mkdir "$tmp/src"
  tar -C "$src" --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . | tar -C "$tmp/src" -xf -
  (cd "$tmp/src" && bash -e "$first") >"$tmp/out" 2>"$tmp/err" || { cat "$tmp/err" >&2; fail "the first command failed"; }
  tail -c 11 "$tmp/out" | cmp -s - <(printf '\r\n6 files\r\n') ||
    fail "the first command does not end with 6 files: $(tail -3 "$tmp/out")"
  [ -x "$tmp/src/build/wavetab" ] || fail "the first command does not build build/wavetab"
  [ -x "$tmp/src/build/wavebank/wavebank" ] || fail "the first command does not build build/wavebank/wavebank"
  cmp "$tmp/src/build/tables/waves.cpp" <("$build/wavetab" -C "$src/examples/waves" -o "$tmp" >/dev/null && cat "$tmp/waves.cpp") ||
    fail "build/tables/waves.cpp is not the bundled waves' table"
  echo "ok: the first command builds wavetab and wavebank and prints 6 files"
}

# Two single-cycle WAV files, 16-bit mono at 44.1 kHz, of 512 frames: a saw
# and a sine.
make_cycles() {
  cat >"$tmp/mkwav.cpp" <<'CPP'
#include <math.h>
#include <stdio.h>
#include <string.h>
static void le(FILE* f, unsigned v, int bytes) { for (int i = 0; i < bytes; ++i) fputc((v >> (8 * i)) & 0xff, f); }
int main(int, char** argv) {
    const int n = 512;
    for (int k = 0; k < 2; ++k) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", argv[1], k == 0 ? "saw.wav" : "sine.wav");
        FILE* f = fopen(path, "wb");
        if (!f) return 1;
        fwrite("RIFF", 1, 4, f); le(f, 36 + 2 * n, 4); fwrite("WAVEfmt ", 1, 8, f);
        le(f, 16, 4); le(f, 1, 2); le(f, 1, 2); le(f, 44100, 4); le(f, 88200, 4); le(f, 2, 2); le(f, 16, 2);
        fwrite("data", 1, 4, f); le(f, 2 * n, 4);
        for (int i = 0; i < n; ++i) {
            double x = k == 0 ? -1.0 + 2.0 * i / n : sin(2 * M_PI * i / n);
            le(f, static_cast<unsigned>(static_cast<int>(lround(x * 16000)) & 0xffff), 2);
        }
        if (fclose(f) != 0) return 1;
    }
    return 0;
}
CPP
  c++ -o "$tmp/mkwav" "$tmp/mkwav.cpp" || fail "cannot build the WAV writer"
  mkdir -p "$1"
  "$tmp/mkwav" "$1" || fail "cannot write the WAV files"
}

journey() {
  [ -x "$build/wavebank/wavebank" ] || { echo "skipped: needs wavebank (apt-get install libsndfile1-dev libkissfft-dev pkg-config)"; exit 77; }
  local j="$tmp/j" block file n=0
  mkdir "$j"
  # The page's commands run from the repository's root: its build and the
  # in-tree oscillator header.
  ln -s "$build" "$j/build"
  ln -s "$src/include" "$j/include"
  make_cycles "$j/cycles"
  # The blocks after the two commands, in order: commands run, code saved
  # under the name its first line gives, CMake kept for later.
  for block in "${blocks[@]:2}"; do
    case $block in
      *.sh)
        n=$((n + 1))
        (cd "$j" && bash -e "$block") >"$tmp/out$n" 2>"$tmp/err$n" ||
          { cat "$block" "$tmp/err$n" >&2; fail "a command block of the README failed"; }
        ;;
      *.cpp)
        file=$(head -1 "$block" | sed -n 's|^// \([A-Za-z0-9_.]*\)$|\1|p')
        [ -n "$file" ] || fail "a C++ block does not name its file on its first line: $(head -1 "$block")"
        cp "$block" "$j/$file"
        ;;
      *.cmake) cp "$block" "$tmp/snippet.cmake" ;;
    esac
  done
  expect_eq "$(cat "$tmp/out1")" "2 waves of 256 values in bank" "what the import prints"
  grep -q '2 waves of 256 values, no finding' "$tmp/out2" || fail "wavebank check: $(cat "$tmp/out2" "$tmp/err2")"
  [ -s "$j/bank.svg" ] || fail "no picture"
  grep -qx '1 table of 8 frames of 256 values in note' "$tmp/out3" || fail "the note's table: $(cat "$tmp/out3" "$tmp/err3")"
  expect_eq "$(wc -c <"$j/saw.raw")" 96000 "the bytes play writes"
  grep -qx 'played saw, wave 1 of 2' "$tmp/err$n" || fail "what play says: $(cat "$tmp/err$n")"
  # What a newcomer copies plays clean: all but the harmonics of 440 Hz at
  # or below -85 dB of them (a saw stepped through with no levels: -20 dB).
  [ -x "$build/tests/measure_tone" ] || fail "no $build/tests/measure_tone: build the target measure_tone"
  local spurious
  spurious=$("$build/tests/measure_tone" "$j/saw.raw" 48000 440) || fail "cannot measure saw.raw"
  awk -v db="$spurious" 'BEGIN { exit !(db <= -85) }' || fail "play's saw at 440 Hz has spurious power at $spurious dB, above -85 dB"
  echo "ok: the five minutes, audio to a program that plays the saw, spurious power at $spurious dB"

  # The CMake lines, as a project beside the same bank and play.cpp: the
  # program plays the same bytes.
  [ -s "$tmp/snippet.cmake" ] || fail "no CMake block"
  cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
  local p="$tmp/cmake-project"
  mkdir "$p"
  cp -r "$j/bank" "$j/play.cpp" "$p/"
  { printf 'cmake_minimum_required(VERSION 3.20)\nproject(readme LANGUAGES CXX)\n'; cat "$tmp/snippet.cmake"; } >"$p/CMakeLists.txt"
  cmake -S "$p" -B "$p/b" -DCMAKE_PREFIX_PATH="$tmp/prefix" >"$tmp/log" 2>&1 &&
    cmake --build "$p/b" >>"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "the CMake lines do not build"; }
  "$p/b/play" >"$tmp/cmake.raw" 2>/dev/null || fail "the CMake-built play failed"
  cmp "$tmp/cmake.raw" "$j/saw.raw" || fail "the CMake-built play plays other bytes"
  echo "ok: the CMake lines"

  # Every link of the page leads somewhere.
  local link
  for link in $(grep -oE '\]\([^)#]+' "$src/README.md" | cut -c3- | sort -u); do
    [ -e "$src/$link" ] || fail "README.md links to $link, which does not exist"
  done
  echo "ok: the links"
}

"$what"
echo "$what: passed"
