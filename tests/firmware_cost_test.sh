#!/usr/bin/env bash
# The oscillators' instructions a sample on every chip (bench/firmware_cost.sh
# under QEMU) within their limits: each figure at most what it was measured
# at plus a small margin, and the cost goals against a plain linear
# oscillator asserted where they are met (the others printed).
#   firmware_cost_test.sh <source dir>
# Exits 77 (skipped), naming the package, where a tool is missing.
set -euo pipefail
src=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "skipped: needs $1 (apt-get install $2)"; exit 77; }

command -v arm-none-eabi-gcc >/dev/null || skip arm-none-eabi-gcc "gcc-arm-none-eabi libnewlib-arm-none-eabi"
command -v qemu-system-arm >/dev/null || skip qemu-system-arm qemu-system-arm
command -v riscv64-unknown-elf-gcc >/dev/null || skip riscv64-unknown-elf-gcc "gcc-riscv64-unknown-elf picolibc-riscv64-unknown-elf"
command -v qemu-system-riscv32 >/dev/null || skip qemu-system-riscv32 qemu-system-misc

# Measured on 2026-12-14 (arm-none-eabi-gcc 12.2.1, riscv64-unknown-elf-gcc
# 12.2.0, QEMU 7.2): chip, flags, then each kind's instructions a sample.
# A figure may grow by 3% (at least one instruction) before the test
# fails; one that shrinks is good news, to be written here.
measured="
cortex-m0 -O3 fixed-linear=26.0 fixed-bspline=59.2 fixed-table=120.0
cortex-m0 -Os fixed-linear=25.0 fixed-bspline=70.2 fixed-table=132.1
cortex-m4f -O3 linear=25.0 bspline=47.0 table=77.1 fixed-linear=15.0 fixed-bspline=34.1 fixed-table=71.1
cortex-m4f -Os linear=26.0 bspline=51.1 table=83.1 fixed-linear=16.0 fixed-bspline=36.2 fixed-table=79.1
cortex-m7 -O3 linear=25.0 bspline=47.0 table=77.1 fixed-linear=15.0 fixed-bspline=34.1 fixed-table=71.1
cortex-m7 -Os linear=26.0 bspline=51.1 table=83.1 fixed-linear=16.0 fixed-bspline=36.2 fixed-table=79.1
cortex-m33 -O3 linear=25.0 bspline=47.0 table=77.1 fixed-linear=15.0 fixed-bspline=34.1 fixed-table=71.1
cortex-m33 -Os linear=26.0 bspline=51.1 table=83.1 fixed-linear=16.0 fixed-bspline=36.2 fixed-table=79.1
rv32imac -O3 fixed-linear=22.0 fixed-bspline=37.1 fixed-table=73.1
rv32imac -Os fixed-linear=23.0 fixed-bspline=38.1 fixed-table=92.1
"

# The goals: chip, flags, kind, the plain oscillator it is held against,
# the most it may cost as a multiple of that one, and whether it is met
# (asserted) or not yet (printed): the float Oscillator at most twice the
# plain linear one on the Cortex-M4F and M7 (met: 1.88 times at -O3, 1.97
# at -Os); the fixed-point Oscillator at most twice and the fixed-point
# TableOscillator at most 3.2 times the plain fixed-point one on the
# Cortex-M0 and rv32imac (the Oscillator met on rv32imac, 1.66 to 1.69
# times; not met on the Cortex-M0, 2.28 to 2.81 times, nor the table: 4.62
# to 5.28 times on the M0, 3.32 to 4.00 on rv32imac).
goals="
cortex-m4f -O3 bspline linear 2 assert
cortex-m7 -O3 bspline linear 2 assert
cortex-m4f -Os bspline linear 2 assert
cortex-m7 -Os bspline linear 2 assert
cortex-m0 -O3 fixed-bspline fixed-linear 2 report
cortex-m0 -Os fixed-bspline fixed-linear 2 report
cortex-m0 -O3 fixed-table fixed-linear 3.2 report
cortex-m0 -Os fixed-table fixed-linear 3.2 report
rv32imac -O3 fixed-bspline fixed-linear 2 assert
rv32imac -Os fixed-bspline fixed-linear 2 assert
rv32imac -O3 fixed-table fixed-linear 3.2 report
rv32imac -Os fixed-table fixed-linear 3.2 report
"

bash "$src/bench/firmware_cost.sh" --lines >"$tmp/figures" || fail "bench/firmware_cost.sh fails"
cat "$tmp/figures"
# Every figure measured here is measured still, and within its limit.
awk 'NR == FNR { for (i = 3; i <= NF; i++) { split($i, kv, "="); limit[$1 " " $2 " " kv[1]] = kv[2] } next }
     { key = $1 " " $2 " " $3; seen[key] = 1
       if (!(key in limit)) { printf "%s: %s instructions a sample, no limit yet\n", key, $4; next }
       margin = limit[key] * 0.03; if (margin < 1) margin = 1
       if ($4 > limit[key] + margin) { printf "%s: %s instructions a sample, past %s + %.1f\n", key, $4, limit[key], margin; bad = 1 } }
     END { for (key in limit) if (!(key in seen)) { printf "%s: not measured\n", key; bad = 1 }
           exit bad }' <(echo "$measured") "$tmp/figures" >&2 || fail "instructions a sample past their limits"
# The goals.
echo "$goals" | while read -r chip opt kind reference most how; do
  [ -n "$chip" ] || continue
  read -r cost base < <(awk -v c="$chip" -v o="$opt" -v k="$kind" -v r="$reference" \
    '$1 == c && $2 == o && $3 == k {cost = $4} $1 == c && $2 == o && $3 == r {base = $4} END {print cost, base}' "$tmp/figures")
  [ -n "$base" ] || fail "$chip $opt: no figure for $kind or $reference"
  ratio=$(awk -v a="$cost" -v b="$base" 'BEGIN {printf "%.3f", a / b}')
  if awk -v a="$cost" -v b="$base" -v m="$most" 'BEGIN {exit !(a <= m * b)}'; then
    echo "goal met: $chip $opt $kind at ${ratio}x $reference (at most ${most}x)"
  elif [ "$how" = assert ]; then
    fail "$chip $opt: $kind at ${ratio}x $reference, past the goal of ${most}x"
  else
    echo "goal not met: $chip $opt $kind at ${ratio}x $reference (the goal: at most ${most}x)"
  fi
done
echo "firmware cost: passed"
