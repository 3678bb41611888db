#!/usr/bin/env bash
# Measures wavebank import on the fullest bank: 500 generated single-cycle
# 16-bit WAV files of 600 samples, taken to 2048 samples each, side by side
# with decode_floor, which only lists the folder and decodes the same files
# with libsndfile. Prints wall time (hyperfine), the ratio to the floor and
# peak memory.
#
# The import writes through wavetab's replace transaction: each of the 500
# files is written to an unnamed temporary, flushed to the disk (fsync) and
# only then put in place. To show what that costs apart from reading and
# converting, the import is also timed with its output folder in /dev/shm
# (tmpfs, where a flush costs nothing), when there is one.
# Usage: bash bench/import.sh [build folder]   (default: build, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/wavebank.sh "${1:-build}"
for tool in hyperfine /usr/bin/time python3 pkg-config; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install hyperfine time python3 pkg-config)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wavebank-bench-XXXXXX")
shm=
if [ -d /dev/shm ] && [ -w /dev/shm ]; then shm=$(mktemp -d /dev/shm/wavebank-bench-XXXXXX); fi
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
# shellcheck disable=SC2046
c++ -O2 -std=c++17 -o "$work/decode_floor" bench/decode_floor.cpp $(pkg-config --cflags --libs sndfile)

# 500 cycles, each a different mix of a few harmonics, as 16-bit mono WAV.
python3 - "$work/in" <<'PY'
import math, os, struct, sys, wave
out = sys.argv[1]
os.mkdir(out)
for w in range(500):
    harmonics = [(1 + (w * 7 + j * 13) % 40, 0.5 / (j + 1), (w + j) * 0.7) for j in range(4)]
    values = []
    for i in range(600):
        v = sum(a * math.sin(2 * math.pi * k * i / 600 + p) for k, a, p in harmonics)
        values.append(max(-32768, min(32767, round(16000 * v))))
    with wave.open(os.path.join(out, "wave%03d.wav" % w), "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(44100)
        f.writeframes(struct.pack("<600h", *values))
PY

import=("$bin" import -q -n 2048 -o "$work/bank" "$work/in")
floor=("$work/decode_floor" "$work/in")
"${import[@]}" >/dev/null
[ "$(ls "$work/bank" | wc -l)" = 500 ] || { echo "bench: import did not write 500 wave files" >&2; exit 1; }

# Each timed run replaces the 500 wave files of the run before it.
commands=(-n "import" "${import[*]}" -n "floor" "${floor[*]}")
if [ -n "$shm" ]; then commands+=(-n "import to tmpfs" "$bin import -q -n 2048 -o $shm/bank $work/in"); fi
hyperfine -N --warmup 3 --runs "${RUNS:-30}" --export-json "$work/h.json" "${commands[@]}" >/dev/null 2>&1

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
echo "wavebank import benchmark, $(date -u +%Y-%m-%d), $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "500 WAV files, 16-bit mono, 600 samples each, to 2048 samples; inputs and output on $(df -T "$work" | awk 'NR==2 {print $2}')"
echo
python3 - "$work/h.json" "$(peak_kib "${import[@]}")" "$(peak_kib "${floor[@]}")" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
floor = r["floor"]["mean"]
def row(name, value):
    print("| %-44s | %17s |" % (name, value))
print("| %-44s | %17s |" % ("figure", "value"))
print("|%s|%s|" % ("-" * 46, "-" * 19))
for key, name in (("import", "wall ms, wavebank import"), ("import to tmpfs", "wall ms, wavebank import, output on tmpfs"),
                  ("floor", "wall ms, decode floor")):
    if key in r:
        x = r[key]
        row(name, "%.1f ± %.1f" % (x["mean"] * 1e3, x["stddev"] * 1e3))
        if key != "floor":
            row("  ratio to the floor", "%.2f" % (x["mean"] / floor))
            row("  user + system ms", "%.1f + %.1f" % (x["user"] * 1e3, x["system"] * 1e3))
row("  user + system ms (floor)", "%.1f + %.1f" % (r["floor"]["user"] * 1e3, r["floor"]["system"] * 1e3))
row("peak memory KiB, wavebank import", sys.argv[2])
row("peak memory KiB, decode floor", sys.argv[3])
PY
