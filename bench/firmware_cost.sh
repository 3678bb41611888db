#!/usr/bin/env bash
# The oscillator header's instructions per sample on a Cortex-M4, with its
# FPU (-mfloat-abi=hard) and with floats in software, against a plain
# linear-interpolation oscillator (bench/firmware_cost.cpp); and the table
# oscillator gliding across two frames against the single-wave one. Each program
# runs under qemu-system-arm with one instruction a translation block
# (-singlestep) and every block's execution logged (-d exec,nochain), so
# that the log has a line per instruction executed; it runs for two numbers
# of samples, and the difference in lines over the difference in samples is
# the cost per sample, start-up and set-up left out.
# Usage: bash bench/firmware_cost.sh   (needs gcc-arm-none-eabi, libnewlib-arm-none-eabi, qemu-system-arm)
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/m4_board.sh
short=2000 long=4000

echo "| float | flags | plain linear | \`wavetab::Oscillator\` | ratio | \`wavetab::TableOscillator\` | to \`Oscillator\` |"
echo "|---|---|---|---|---|---|---|"
for float in hard soft; do
  fpu=(-mfloat-abi=soft)
  [ $float = hard ] && fpu=(-mfloat-abi=hard -mfpu=fpv4-sp-d16)
  for opt in -O3 -Os; do
    program=$work/cost-$float$opt
    # Started by the example's board.cpp, and linked by the C driver: nothing
    # of libstdc++ is used (examples/firmware links so too).
    arm-none-eabi-gcc -mcpu=cortex-m4 -mthumb "${fpu[@]}" $opt -std=c++17 -ffunction-sections -fdata-sections \
      -fno-exceptions -fno-rtti -nostartfiles -Wl,--gc-sections -T "$work/board.ld" -Iinclude -Iexamples/firmware \
      -o "$program" bench/firmware_cost.cpp examples/firmware/board.cpp -Wl,--start-group -lc -lnosys -Wl,--end-group
    declare -A per_sample
    for kind in linear bspline table; do
      a=$(instructions "$program" $kind $short)
      b=$(instructions "$program" $kind $long)
      per_sample[$kind]=$(awk -v a="$a" -v b="$b" -v n=$((long - short)) 'BEGIN { printf "%.1f", (b - a) / n }')
    done
    echo "| $float | $opt | ${per_sample[linear]} | ${per_sample[bspline]} |" \
      "$(awk -v l="${per_sample[linear]}" -v o="${per_sample[bspline]}" 'BEGIN { printf "%.2f×", o / l }') |" \
      "${per_sample[table]} | $(awk -v o="${per_sample[bspline]}" -v t="${per_sample[table]}" 'BEGIN { printf "%.2f×", t / o }') |"
  done
done
