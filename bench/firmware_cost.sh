#!/usr/bin/env bash
# The oscillator header's instructions per sample on each chip of
# examples/firmware (its toolchain files: the flags, the memory and the QEMU
# of each), against a plain linear-interpolation oscillator
# (bench/firmware_cost.cpp): in float where the chip has an FPU, in fixed
# point on every chip, at -O3 and -Os. Each program runs under QEMU with one
# instruction a translation block (-singlestep) and every block's execution
# logged (-d exec,nochain), so that the log has a line per instruction
# executed; it runs for two numbers of samples, and the difference in lines
# over the difference in samples is the cost per sample, start-up and
# set-up left out.
# Usage: bash bench/firmware_cost.sh [--lines] [CHIP...]
#   CHIP: cortex-m0 cortex-m4f cortex-m7 cortex-m33 rv32imac (all by default)
#   --lines: "CHIP OPT KIND INSTRUCTIONS" lines (tests/firmware_cost_test.sh
#            reads them) instead of the table
# Needs gcc-arm-none-eabi, libnewlib-arm-none-eabi and qemu-system-arm; for
# rv32imac gcc-riscv64-unknown-elf, picolibc-riscv64-unknown-elf and
# qemu-system-misc.
set -euo pipefail
cd "$(dirname "$0")/.."

lines=0
[ "${1:-}" = --lines ] && { lines=1; shift; }
chips=("$@")
[ ${#chips[@]} -gt 0 ] || chips=(cortex-m0 cortex-m4f cortex-m7 cortex-m33 rv32imac)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

short=2000 long=4000
fw=examples/firmware

# A variable that chip $1's toolchain file sets (toolchain-cortex-m0.cmake).
toolchain_var() { sed -n "s/^set($2 \"\{0,1\}\([^\"]*\)\"\{0,1\})\$/\1/p" "$fw/toolchain-$1.cmake"; }

# The fixed-point classes, once the header has them: a row of their own.
fixed_classes=()
grep -q 'class FixedOscillator' include/wavetab/oscillator.h && fixed_classes=(-DBENCH_FIXED)

# Builds the program for chip $1 at optimization $2 into $3.
build() {
  local flags memory cc start libs
  flags=$(toolchain_var "$1" FIRMWARE_CPU_FLAGS) memory=$(toolchain_var "$1" FIRMWARE_MEMORY)
  if grep -q riscv64-unknown-elf.cmake "$fw/toolchain-$1.cmake"; then
    cc=riscv64-unknown-elf-gcc start=board-riscv.cpp
    # picolibc as examples/firmware/riscv64-unknown-elf.cmake links it.
    local c=/usr/lib/picolibc/riscv64-unknown-elf
    flags="$flags -isystem $c/include -ftls-model=local-exec -nodefaultlibs -L$c/lib/$($cc $flags -print-multi-directory)"
    libs=(-Wl,--no-relax -Wl,--start-group -lc -lgcc -Wl,--end-group)
  else
    cc=arm-none-eabi-gcc start=board-arm.cpp libs=(-Wl,--start-group -lc -lnosys -Wl,--end-group)
  fi
  command -v $cc >/dev/null || { echo "bench: $cc is missing (docs/firmware.md names the packages)" >&2; exit 1; }
  # Started by the example's start-up, and linked by the C driver: nothing
  # of libstdc++ is used (examples/firmware links so too).
  # shellcheck disable=SC2086
  $cc $flags "$2" -std=c++17 -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti "${fixed_classes[@]}" \
    -nostartfiles -Wl,--gc-sections -L"$fw" -T "$memory" -Iinclude -I"$fw" -o "$3" \
    bench/firmware_cost.cpp "$fw/board.cpp" "$fw/$start" "${libs[@]}"
}

# Instructions that chip $1's program $2 executes playing $4 samples of
# oscillator $3.
instructions() {
  local qemu
  read -ra qemu <<<"$(toolchain_var "$1" FIRMWARE_QEMU)"
  command -v "${qemu[0]}" >/dev/null || { echo "bench: ${qemu[0]} is missing (docs/firmware.md names the packages)" >&2; exit 1; }
  timeout 600 "${qemu[@]}" -display none -monitor none -serial none \
    -semihosting-config enable=on,target=native,arg=firmware_cost,arg="$3",arg="$4" \
    -singlestep -d exec,nochain -D /dev/stdout -kernel "$2" </dev/null | grep -c '^Trace'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f×", a / b }'; }

[ $lines = 1 ] || {
  echo "| chip | flags | path | plain linear | \`Oscillator\` | ratio | \`TableOscillator\` | ratio |"
  echo "|---|---|---|---|---|---|---|---|"
}
for chip in "${chips[@]}"; do
  [ -f "$fw/toolchain-$chip.cmake" ] || { echo "bench: no $fw/toolchain-$chip.cmake" >&2; exit 2; }
  paths=(fixed)
  case $(toolchain_var "$chip" FIRMWARE_CPU_FLAGS) in *-mfloat-abi=hard*) paths=(float fixed) ;; esac
  for opt in -O3 -Os; do
    program=$work/cost-$chip$opt
    build "$chip" $opt "$program"
    for path in "${paths[@]}"; do
      kinds=(linear bspline table) prefix=
      [ $path = fixed ] && { prefix=fixed-; kinds=(fixed-linear); [ ${#fixed_classes[@]} -eq 0 ] || kinds+=(fixed-bspline fixed-table); }
      declare -A per_sample=()
      for kind in "${kinds[@]}"; do
        a=$(instructions "$chip" "$program" $kind $short)
        b=$(instructions "$chip" "$program" $kind $long)
        per_sample[$kind]=$(awk -v a="$a" -v b="$b" -v n=$((long - short)) 'BEGIN { printf "%.1f", (b - a) / n }')
        [ $lines = 0 ] || echo "$chip $opt $kind ${per_sample[$kind]}"
      done
      [ $lines = 1 ] && continue
      linear=${per_sample[${prefix}linear]}
      if [ -n "${per_sample[${prefix}bspline]:-}" ]; then
        echo "| $chip | $opt | $path | $linear | ${per_sample[${prefix}bspline]} | $(ratio "${per_sample[${prefix}bspline]}" "$linear") |" \
          "${per_sample[${prefix}table]} | $(ratio "${per_sample[${prefix}table]}" "$linear") |"
      else
        echo "| $chip | $opt | $path | $linear | (not yet in the header) | | | |"
      fi
    done
  done
done
