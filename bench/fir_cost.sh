#!/usr/bin/env bash
# Whether a longer kernel than the B-spline could make every note bright
# and clean from levels of 4x a wave's bytes, within 3x a plain linear
# oscillator's instructions on the Cortex-M4F: a polyphase windowed-sinc
# oscillator of 8 to 24 taps (bench/fir_kernel.h, int16 values and
# coefficients, SMLAD), its instructions a sample under QEMU as
# bench/firmware_cost.sh counts them (bench/fir_cost.cpp), then its spurious
# on the host at the values a period that budget leaves (sound_quality --kernels).
# Usage: bash bench/fir_cost.sh [build folder]
#   (needs gcc-arm-none-eabi, libnewlib-arm-none-eabi, qemu-system-arm, and a
#   build of wavebank's libraries, configured and built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
if [ ! -f "$build/wavebank/libwavebank_core.a" ]; then
  cmake -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target wavebank_core wavetab_core wave_writer >/dev/null
fi
source bench/m4_board.sh
short=2000 long=4000

# Instructions a sample of the program $1 playing the words after it.
per_sample() {
  local program=$1 a b
  shift
  a=$(instructions "$program" "$@" $short)
  b=$(instructions "$program" "$@" $long)
  awk -v a="$a" -v b="$b" -v n=$((long - short)) 'BEGIN { printf "%.1f", (b - a) / n }'
}

echo "### Instructions a sample on the Cortex-M4F"
echo
echo "| taps | table rows | -O3 | × linear | -Os | × linear |"
echo "|---|---|---|---|---|---|"
declare -A cost
for opt in -O3 -Os; do
  arm-none-eabi-g++ -mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16 $opt -std=c++17 \
    -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti -nostartfiles -Wl,--gc-sections \
    -L examples/firmware -T "$work/board.ld" -Iinclude -Iexamples/firmware -Ibench -o "$work/fir_cost$opt" \
    bench/fir_cost.cpp examples/firmware/board.cpp examples/firmware/board-arm.cpp -Wl,--start-group -lc -lm -lnosys -Wl,--end-group
  cost[linear$opt]=$(per_sample "$work/fir_cost$opt" linear)
  for taps in 8 12 16 20 24; do
    for kind in nearest blend; do cost[$taps$kind$opt]=$(per_sample "$work/fir_cost$opt" $taps $kind); done
  done
done
times() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f×", a / b }'; }
echo "| plain linear | | ${cost[linear-O3]} | 1× | ${cost[linear-Os]} | 1× |"
for taps in 8 12 16 20 24; do
  for kind in nearest blend; do
    what="nearest row"
    [ $kind = blend ] && what="two rows blended"
    echo "| $taps | $what | ${cost[$taps$kind-O3]} | $(times "${cost[$taps$kind-O3]}" "${cost[linear-O3]}") |" \
      "${cost[$taps$kind-Os]} | $(times "${cost[$taps$kind-Os]}" "${cost[linear-Os]}") |"
  done
done

c++ -O2 -std=c++17 -Iinclude -Iwavebank -Isrc -o "$work/sound_quality" bench/sound_quality.cpp \
  "$build/wavebank/libwavebank_core.a" "$build/libwavetab_core.a" "$build/wavebank/libwave_writer.a" \
  $(pkg-config --cflags --libs sndfile kissfft-float)
echo
echo "### Spurious at the values a period of levels at 4× the wave's bytes"
echo
"$work/sound_quality" --kernels
