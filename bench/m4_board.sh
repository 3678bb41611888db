# Sourced by the benches that count instructions on QEMU's Cortex-M4F board
# (bench/firmware_cost.sh, bench/fir_cost.sh): the tools checked, a folder
# $work of their own (removed on exit), $work/board.ld, and
# `instructions PROGRAM WORD...`, the instructions the program executes with
# those words after its name on its command line. QEMU runs it with one
# instruction a translation block (-singlestep) and every block's execution
# logged (-d exec,nochain), so that the log has a line per instruction.

for tool in arm-none-eabi-gcc qemu-system-arm; do
  command -v $tool >/dev/null || { echo "bench: $tool is missing (apt-get install gcc-arm-none-eabi libnewlib-arm-none-eabi qemu-system-arm)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The example's linker script with the RAM of QEMU's board (4 MB): the
# benches' tables are past the 64 KB it states.
sed 's/RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 64K/RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 4M/' \
  examples/firmware/mps2-an386.ld >"$work/board.ld"
grep -q 'LENGTH = 4M' "$work/board.ld" || { echo "bench: no RAM line of 64K in examples/firmware/mps2-an386.ld" >&2; exit 1; }

instructions() {
  local program=$1 config word
  config="enable=on,target=native,arg=$(basename "$program")"
  shift
  for word in "$@"; do config+=",arg=$word"; done
  timeout 600 qemu-system-arm -M mps2-an386 -display none -monitor none -serial none \
    -semihosting-config "$config" -singlestep -d exec,nochain -D /dev/stdout -kernel "$program" </dev/null | grep -c '^Trace'
}
