#!/usr/bin/env bash
# Measures taking a recorded note apart (wavebank import --note-at and
# --frames) side by side with decode_floor, which only opens and decodes the
# same file with libsndfile. The notes: 2 seconds of a band-limited saw,
# 16-bit mono at 44.1 kHz, at 110 Hz and at 30 Hz (the longest period the
# detector is asked for, the slowest). Prints wall time (hyperfine), user-space
# instructions (callgrind, the loader and start-up included, stable from run
# to run where wall times are not) and each one's ratio to the floor's.
# The bank goes to /dev/shm where there is one, so that flushing the wave
# files to a disk is left out.
# Usage: bash bench/extract.sh [build folder]   (default: build, built if missing)
#        bash bench/extract.sh --check [build folder]
# --check measures instructions alone, for --note-at 1 on both notes, and
# fails where one is more than its bound times the floor's (the figures of
# this machine's Debian 12 with a little room); it exits 77 where a tool
# it needs is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

check=
if [ "${1:-}" = --check ]; then check=1; shift; fi
tools="hyperfine valgrind python3 pkg-config"
[ -z "$check" ] || tools="valgrind python3 pkg-config c++"
for tool in $tools; do
  command -v "$tool" >/dev/null && continue
  echo "bench: $tool is missing (apt-get install hyperfine valgrind python3 pkg-config)" >&2
  [ -z "$check" ] || exit 77
  exit 1
done
. bench/wavebank.sh "${1:-build}"

work=$(mktemp -d "${TMPDIR:-/tmp}/wavebank-bench-XXXXXX")
out=$work
if [ -d /dev/shm ] && [ -w /dev/shm ]; then out=$(mktemp -d /dev/shm/wavebank-bench-XXXXXX); fi
trap 'rm -rf "$work" "$out"' EXIT
# shellcheck disable=SC2046
c++ -O2 -std=c++17 -o "$work/decode_floor" bench/decode_floor.cpp $(pkg-config --cflags --libs sndfile)

python3 - "$work" <<'PY'
import math, os, struct, sys, wave
for hz in (110, 30):
    os.mkdir(os.path.join(sys.argv[1], "n%d" % hz))
    rate, top = 44100, int(0.8 * 22050 / hz)
    step = [2 * math.pi * hz * k / rate for k in range(top + 1)]
    values = []
    for i in range(2 * rate):
        v = sum(math.sin(step[k] * i) / k for k in range(1, top + 1))
        values.append(max(-32768, min(32767, round(9000 * v))))
    with wave.open(os.path.join(sys.argv[1], "n%d" % hz, "note.wav"), "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(struct.pack("<%dh" % len(values), *values))
PY

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
if [ -n "$check" ]; then
  # The bounds: the goal, 3 times the floor (2.41 and 2.97 measured).
  status=0
  for case in "110 3.0" "30 3.0"; do
    set -- $case
    # A run that fails early would count few instructions.
    "$bin" import -q -n 2048 --note-at 1 -o "$out/ok$1" "$work/n$1/note.wav" >/dev/null || exit 1
    floor_ins=$(instructions "$work/decode_floor" "$work/n$1")
    ins=$(instructions "$bin" import -q -n 2048 --note-at 1 -o "$out/new$1" "$work/n$1/note.wav")
    echo "import --note-at 1, $1 Hz: $ins instructions, $(awk "BEGIN { printf \"%.2f\", $ins / $floor_ins }") times the floor's $floor_ins"
    awk "BEGIN { exit !($ins <= $2 * $floor_ins) }" || { echo "bench: more than $2 times the floor" >&2; status=1; }
  done
  exit $status
fi
echo "wavebank extraction benchmark, $(date -u +%Y-%m-%d), $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "2 s notes, 16-bit mono WAV at 44.1 kHz, cycles to 2048 values"
echo
printf '| %-34s | %15s | %6s | %14s | %6s |\n' run "wall ms" ratio instructions ratio
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..36})" "$(printf -- '-%.0s' {1..17})" "$(printf -- '-%.0s' {1..8})" "$(printf -- '-%.0s' {1..16})" "$(printf -- '-%.0s' {1..8})"
for hz in 110 30; do
  in=$work/n$hz
  floor=("$work/decode_floor" "$in")
  names=("decode floor, $hz Hz" "import --note-at 1, $hz Hz" "import --frames 16, $hz Hz" "import --frames 64, $hz Hz")
  runs=("${floor[*]}"
        "$bin import -q -n 2048 --replace --note-at 1 -o $out/b $in/note.wav"
        "$bin import -q -n 2048 --replace --frames 16 -o $out/b $in/note.wav"
        "$bin import -q -n 2048 --replace --frames 64 -o $out/b $in/note.wav")
  args=()
  for i in "${!runs[@]}"; do args+=(-n "${names[$i]}" "${runs[$i]}"); done
  hyperfine -N --warmup 3 --runs "${RUNS:-20}" --export-json "$work/h.json" "${args[@]}" >/dev/null 2>&1
  floor_ins=
  for i in "${!runs[@]}"; do
    # shellcheck disable=SC2086
    ins=$(instructions ${runs[$i]})
    [ -n "$floor_ins" ] || floor_ins=$ins
    python3 - "$work/h.json" "${names[$i]}" "$ins" "$floor_ins" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
name, ins, floor_ins = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
x, f = r[name], [v for k, v in r.items() if k.startswith("decode floor")][0]
print("| %-34s | %15s | %6.2f | %14d | %6.2f |" % (name, "%.2f ± %.2f" % (x["mean"] * 1e3, x["stddev"] * 1e3),
      x["mean"] / f["mean"], ins, ins / floor_ins))
PY
  done
done
