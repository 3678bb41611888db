#!/usr/bin/env bash
# wavetab's listing beside its floors, on the two folders of run.sh:
#   small: 500 wave files
#   big:   100,000 entries, 500 of them wave files (the rest .wav, .txt, .hpp)
# The floors are the plain loops anyone would write for the same job, count
# the entries the wave rule takes: list_floor_getdents.c (getdents64, for
# the Linux layer) and list_floor_readdir.c (readdir, for the portable layer
# that macOS and the BSDs run). list_wavetab.cpp does that job through
# folder_list, linked from a build's wavetab_core; all are static, as
# wavetab is. Prints instructions counted by callgrind (user space, start-up
# included; exact from run to run) per program and folder, and per entry:
# (big - small) / 99,500, the cost of one more entry that is not a wave file.
# Then whole runs of wavetab built with each layer, for scale.
# Usage: bash bench/listing.sh [linux-build [posix-build [baseline-linux-build [baseline-posix-build]]]]
#   (default: build and build-posix, configured and built if missing). A
#   baseline, such as builds of an earlier commit, gets its rows beside.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

built() {  # a build directory of the given layer holding wavetab and wavetab_core
  if [ ! -x "$1/wavetab" ] || [ ! -f "$1/libwavetab_core.a" ]; then
    cmake -B "$1" -DCMAKE_BUILD_TYPE=Release -DWAVETAB_PLATFORM="$2" -DWAVETAB_SECOND_BUILDS=OFF >/dev/null &&
      cmake --build "$1" -j2 --target wavetab >/dev/null
  fi
  readlink -f "$1"
}
linux=$(built "${1:-build}" linux)
posix=$(built "${2:-build-posix}" posix)
base_linux=${3:+$(readlink -f "$3")}
base_posix=${4:+$(readlink -f "$4")}
command -v valgrind >/dev/null || { echo "bench: valgrind is missing (apt-get install valgrind)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/folders.sh"
make_listing_folders "$work"

cc=${CC:-cc}
cxx=${CXX:-c++}
"$cc" -O3 -static -o "$work/floor_getdents" bench/list_floor_getdents.c
"$cc" -O3 -static -o "$work/floor_readdir" bench/list_floor_readdir.c
lister() {  # list_wavetab linked with the wavetab_core of build $1, as $2, with its own headers
  local headers
  headers=$(sed -n 's/^wavetab_SOURCE_DIR:STATIC=//p' "$1/CMakeCache.txt")/src
  "$cxx" -O3 -DNDEBUG -std=c++17 -fno-exceptions -fno-rtti -static -I"$headers" \
    -o "$2" bench/list_wavetab.cpp "$1/libwavetab_core.a"
}
lister "$linux" "$work/list_linux"
lister "$posix" "$work/list_posix"
[ -z "$base_linux" ] || lister "$base_linux" "$work/list_base_linux"
[ -z "$base_posix" ] || lister "$base_posix" "$work/list_base_posix"

instructions() {  # user-space instructions of one run of $2 in folder $1
  (cd "$1" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$2" 2>&1 >/dev/null) |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
# Every program must find the same 500 wave files: a row of a program that
# lists otherwise would compare nothing.
check_count() {
  local got
  got=$(cd "$1" && "$2" 2>/dev/null | grep -o '^[0-9]*' | head -n 1)
  [ "$got" = 500 ] || { echo "bench: $2 found ${got:-no} wave files in $1, not 500" >&2; exit 1; }
}

echo "wavetab listing beside its floors, $(date -u +%Y-%m-%d), $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "folders on: $(df --output=fstype "$work" | tail -n 1); $("$cc" --version | head -n 1)"
echo
printf '| %-44s | %10s | %10s | %9s |\n' "instructions (callgrind)" small big "per entry"
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..12})" "$(printf -- '-%.0s' {1..12})" "$(printf -- '-%.0s' {1..11})"
row() {  # label, program; its count on both folders and per entry
  local small big
  small=$(instructions "$work/small" "$2")
  big=$(instructions "$work/big" "$2")
  printf '| %-44s | %10s | %10s | %9s |\n' "$1" "$small" "$big" \
    "$(awk -v s="$small" -v b="$big" 'BEGIN { printf "%.1f", (b - s) / 99500 }')"
}
for p in floor_getdents floor_readdir list_linux list_posix; do
  check_count "$work/small" "$work/$p"
  check_count "$work/big" "$work/$p"
done
row "static getdents64 loop (floor)" "$work/floor_getdents"
row "wavetab listing, Linux layer" "$work/list_linux"
[ -z "$base_linux" ] || row "wavetab listing, Linux layer, baseline" "$work/list_base_linux"
row "plain readdir loop (floor)" "$work/floor_readdir"
row "wavetab listing, portable layer" "$work/list_posix"
[ -z "$base_posix" ] || row "wavetab listing, portable layer, baseline" "$work/list_base_posix"
# A run writes its two files into the folder it lists: each run gets a copy.
whole() {
  local small big
  rm -rf "$work/s" "$work/b" && cp -a "$work/small" "$work/s" && cp -a "$work/big" "$work/b"
  small=$(instructions "$work/s" "$2")
  big=$(instructions "$work/b" "$2")
  printf '| %-44s | %10s | %10s | %9s |\n' "$1" "$small" "$big" \
    "$(awk -v s="$small" -v b="$big" 'BEGIN { printf "%.1f", (b - s) / 99500 }')"
}
whole "wavetab run, Linux layer" "$linux/wavetab"
[ -z "$base_linux" ] || whole "wavetab run, Linux layer, baseline" "$base_linux/wavetab"
whole "wavetab run, portable layer" "$posix/wavetab"
[ -z "$base_posix" ] || whole "wavetab run, portable layer, baseline" "$base_posix/wavetab"
