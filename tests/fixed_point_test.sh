#!/usr/bin/env bash
# The fixed-point oscillators' per-sample code, as the compilers for chips
# without an FPU make it: next() of FixedOscillator and FixedTableOscillator
# in a loop, compiled for a Cortex-M0 (v6-M, the RP2040's instructions) at
# -O2 and -Os, and for rv32imac when its compiler is there, calls no
# library routine (no soft float, __aeabi_f*/__aeabi_d*/__addsf3..., and no
# 64-bit multiply, __aeabi_lmul/__muldi3) and, on a Cortex-M3 and on
# rv32imac, holds no 32x32->64 multiply instruction (UMULL, SMULL, MULH).
# The float Oscillator's loop, built the same way, must show the soft-float
# calls and the multiply, so that the check is seen to find what it looks
# for.
# Usage: fixed_point_test.sh SOURCE_DIR   (exits 77 without arm-none-eabi-g++)
set -euo pipefail
src=$1

command -v arm-none-eabi-g++ >/dev/null ||
  { echo "skipped: needs arm-none-eabi-g++ (apt-get install gcc-arm-none-eabi libnewlib-arm-none-eabi)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The loops: each oscillator copied into a local, so that its state may
# live in registers, as a synth's voice loop has it; nothing else is called.
cat >"$work/fixed.cpp" <<'EOF'
#include <wavetab/oscillator.h>
int32_t out[256];
void voice(const wavetab::FixedOscillator& from, int n) {
    wavetab::FixedOscillator osc = from;
    for (int i = 0; i < n; ++i) out[i & 255] = osc.next();
}
void sweep(const wavetab::FixedTableOscillator& from, int n) {
    wavetab::FixedTableOscillator osc = from;
    for (int i = 0; i < n; ++i) out[i & 255] = osc.next();
}
EOF
cat >"$work/float.cpp" <<'EOF'
#include <wavetab/oscillator.h>
float out[256];
void voice(const wavetab::Oscillator& from, int n) {
    wavetab::Oscillator osc = from;
    for (int i = 0; i < n; ++i) out[i & 255] = osc.next();
}
EOF

fail=0
library_calls='__aeabi_[fdl]|__aeabi_.*mul|__muldi3|__mul[sd]f3|__add[sd]f3|__sub[sd]f3|__float|__fix|__extend|__trunc'
# $1: what; $2: the compiler and its flags; $3: the objdump; $4: the
# instructions that must not be there (an extended regex, or "").
check() {
  local what=$1 cc=$2 objdump=$3 banned=$4
  # shellcheck disable=SC2086
  $cc -std=c++11 -I"$src/include" -c -o "$work/fixed.o" "$work/fixed.cpp"
  # shellcheck disable=SC2086
  $cc -std=c++11 -I"$src/include" -c -o "$work/float.o" "$work/float.cpp"
  local fixed float
  fixed=$($objdump -dr "$work/fixed.o")
  float=$($objdump -dr "$work/float.o")
  if grep -E "R_.*($library_calls)" <<<"$fixed"; then
    echo "FAIL: $what: the fixed-point loops call the library routines above"; fail=1
  fi
  if [ -n "$banned" ] && grep -Ew "$banned" <<<"$fixed"; then
    echo "FAIL: $what: the fixed-point loops hold the 64-bit multiplies above"; fail=1
  fi
  if ! grep -E "R_.*($library_calls)" <<<"$float" >/dev/null; then
    echo "FAIL: $what: the float loop shows no soft-float call: the check would find none either"; fail=1
  fi
  # The float loop's position is a 32x32->64 multiply: one instruction here.
  if [ -n "$banned" ] && ! grep -Ew "$banned" <<<"$float" >/dev/null; then
    echo "FAIL: $what: the float loop shows no 64-bit multiply: the check would find none either"; fail=1
  fi
  echo "$what: $(grep -cE '^ +[0-9a-f]+:' <<<"$fixed") instructions in the fixed-point loops"
}

for opt in -O2 -Os; do
  check "cortex-m0 $opt" "arm-none-eabi-g++ -mcpu=cortex-m0 -mthumb -mfloat-abi=soft $opt" arm-none-eabi-objdump ""
done
check "cortex-m3 -O2" "arm-none-eabi-g++ -mcpu=cortex-m3 -mthumb -mfloat-abi=soft -O2" arm-none-eabi-objdump \
  'umull|smull|umlal|smlal'
# Compiled only, so picolibc's headers are all it takes, named by their
# folder as examples/firmware/riscv64-unknown-elf.cmake names them.
picolibc=/usr/lib/picolibc/riscv64-unknown-elf
if command -v riscv64-unknown-elf-g++ >/dev/null && [ -f "$picolibc/include/stdint.h" ]; then
  check "rv32imac -O2" \
    "riscv64-unknown-elf-g++ -isystem $picolibc/include -march=rv32imac -mabi=ilp32 -O2" riscv64-unknown-elf-objdump \
    'mulh|mulhu|mulhsu'
else
  echo "rv32imac: not checked (apt-get install gcc-riscv64-unknown-elf picolibc-riscv64-unknown-elf)"
fi
exit $fail
