#!/usr/bin/env bash
# The oscillator and the levels, measured: the sound tables of docs/sound.md
# (bench/sound_quality.cpp: every semitone A0-A8, full and compact levels)
# and the curve of levels within a byte budget (sound_quality --budget),
# and the instructions per sample of the oscillator header against a plain
# linear one on x86 (callgrind, bench/osc_cost.cpp): the single-wave
# oscillator and the table oscillator gliding across two frames.
# Usage: bash bench/sound.sh [build folder]   (default: build, configured and built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
if [ ! -x "$build/wavebank/wavebank" ] || [ ! -f "$build/wavebank/libwavebank_core.a" ]; then
  cmake -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target wavebank >/dev/null
fi
command -v valgrind >/dev/null || { echo "bench: valgrind is missing (apt-get install valgrind)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++17 -Iinclude -Iwavebank -Isrc -o "$work/sound_quality" bench/sound_quality.cpp \
  "$build/wavebank/libwavebank_core.a" "$build/libwavetab_core.a" "$build/wavebank/libwave_writer.a" \
  $(pkg-config --cflags --libs sndfile kissfft-float)
# The same flags as a Release build of wavebank.
c++ -O3 -DNDEBUG -std=c++17 -Iinclude -o "$work/osc_cost" bench/osc_cost.cpp

"$work/sound_quality" "$build/wavebank/wavebank"
echo
echo "### Levels within a budget"
echo
"$work/sound_quality" --budget

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
echo
echo "| oscillator | instructions per sample |"
echo "|---|---|"
declare -A per
for kind in linear bspline table; do
  a=$(instructions "$work/osc_cost" $kind 1000000)
  b=$(instructions "$work/osc_cost" $kind 2000000)
  per[$kind]=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", (b - a) / 1000000 }')
  echo "| $kind | ${per[$kind]} |"
done
echo
echo "ratio: $(awk -v a="${per[bspline]}" -v b="${per[linear]}" 'BEGIN { printf "%.2f", a / b }')"
echo "table oscillator to single-wave: $(awk -v a="${per[table]}" -v b="${per[bspline]}" 'BEGIN { printf "%.2f", a / b }')"
