#!/usr/bin/env bash
# What wavetab_generate adds to a build that has nothing to do: one small
# program built around the bundled wave folder, twice, once with the helper
# and once from tables generated beforehand and kept as plain sources, and
# the no-op build of each timed side by side (15 runs each, alternated;
# medians of wall time) with Ninja and with Make, and its system calls
# counted (strace -f -c), which do not vary with the machine's load. Prints
# one line per build tool.
# Stops if a no-op build with the helper starts any process that the one
# without it does not.
# Usage: bash bench/noop_build.sh [build dir holding wavetab]   (default: build, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${1:-build}
declare -A execs calls
for tool in ninja make strace bc; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install ninja-build make strace bc)" >&2; exit 1; }
done
if [ ! -x "$build/wavetab" ]; then
  cmake -B "$build" >/dev/null && cmake --build "$build" -j2 --target wavetab >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cp -r "$src/examples/waves" "$work/waves"
mkdir "$work/consumer"
cp "$src/examples/consumer/show_waves.cpp" "$work/consumer/"
cp "$src/examples/wave_length.h" "$work/"
mkdir "$work/with" "$work/without" "$work/tables"
"$work/prefix/bin/wavetab" -C "$work/waves" -o "$work/tables" >/dev/null

cat >"$work/with/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(noop LANGUAGES CXX)
find_package(wavetab REQUIRED)
add_executable(show_waves ../consumer/show_waves.cpp)
wavetab_generate(show_waves DIRECTORY ../waves)
CMAKE
cat >"$work/without/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(noop LANGUAGES CXX)
add_executable(show_waves ../consumer/show_waves.cpp ../tables/waves.cpp)
target_include_directories(show_waves PRIVATE ../tables)
set_property(SOURCE ../tables/waves.cpp APPEND PROPERTY INCLUDE_DIRECTORIES \${CMAKE_CURRENT_SOURCE_DIR}/../waves)
target_compile_options(show_waves PRIVATE -Wno-write-strings)
CMAKE

printf '%-6s %10s %10s %6s %14s %14s\n' tool "with ms" "without ms" ratio "with calls" "without calls"
for gen in Ninja "Unix Makefiles"; do
  tool=ninja; [ "$gen" = Ninja ] || tool=make
  for p in with without; do
    b="$work/$p/b-$tool"
    cmake -G "$gen" -S "$work/$p" -B "$b" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
    cmake --build "$b" >/dev/null
    # Nothing to do must mean nothing run: no process but the build tool's
    # own (Make's recursion and its check of the build system).
    "$tool" -C "$b" >/dev/null
    strace -f -e trace=execve -o "$work/$p-$tool.trace" "$tool" -C "$b" >/dev/null
    execs[$p]=$(grep -c 'execve(' "$work/$p-$tool.trace")
  done
  if [ "${execs[with]}" != "${execs[without]}" ]; then
    echo "bench: $tool starts ${execs[with]} processes in a no-op build with the helper, ${execs[without]} without" >&2
    exit 1
  fi
  # Alternated run by run, so that a change in the machine's load falls on
  # both sides alike.
  for p in with without; do : >"$work/$p-$tool.ms"; done
  for round in $(seq 3); do for p in with without; do "$tool" -C "$work/$p/b-$tool" >/dev/null; done; done
  for round in $(seq 15); do
    for p in with without; do
      t0=$EPOCHREALTIME
      "$tool" -C "$work/$p/b-$tool" >/dev/null
      t1=$EPOCHREALTIME
      echo "($t1 - $t0) * 1000" | bc -l >>"$work/$p-$tool.ms"
    done
  done
  median() { sort -g "$1" | sed -n 8p; }
  with=$(median "$work/with-$tool.ms") without=$(median "$work/without-$tool.ms")
  for p in with without; do
    strace -f -c -o "$work/$p-$tool.count" "$tool" -C "$work/$p/b-$tool" >/dev/null
    calls[$p]=$(awk '$NF == "total" {print $4}' "$work/$p-$tool.count")
  done
  printf '%-6s %10.2f %10.2f %6.2f %14s %14s\n' "$tool" "$with" "$without" \
    "$(echo "$with / $without" | bc -l)" "${calls[with]}" "${calls[without]}"
done
