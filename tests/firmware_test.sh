#!/usr/bin/env bash
# examples/firmware for a Cortex-M4, cross-compiled with Debian's
# arm-none-eabi toolchain against the installed wavetab package:
#   firmware_test.sh size <build dir> <source dir>  where the table lands: flash with --const, RAM without
#   firmware_test.sh qemu <build dir> <source dir>  the program run under qemu-system-arm prints what the host build prints
# Exits 77 (skipped), naming the package, where a tool is missing.
set -euo pipefail
what=$1 build=$(cd "$2" && pwd) src=$(cd "$3" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "skipped: needs $1 (apt-get install $2)"; exit 77; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: got [$1], want [$2]"; }

command -v arm-none-eabi-g++ >/dev/null || skip arm-none-eabi-g++ gcc-arm-none-eabi
libc=$(arm-none-eabi-gcc -mcpu=cortex-m4 -mthumb -print-file-name=libc.a)
[ -f "$libc" ] || skip "newlib for arm-none-eabi" libnewlib-arm-none-eabi
if [ "$what" = qemu ]; then
  command -v qemu-system-arm >/dev/null || skip qemu-system-arm qemu-system-arm
fi
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
[ -x "$tmp/prefix/bin/wavebank" ] || skip "wavebank, for the header" "libsndfile1-dev libkissfft-dev pkg-config"
fw=$src/examples/firmware

# Builds the firmware into $1 from the wave folder $2, for the board unless
# $3 is "host"; further arguments go to cmake.
build_firmware() {
  local b=$1 waves=$2 where=$3
  shift 3
  local toolchain=()
  [ "$where" = host ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE="$fw/toolchain-cortex-m4.cmake")
  cmake -S "$fw" -B "$b" "${toolchain[@]}" -DCMAKE_PREFIX_PATH="$tmp/prefix" -DWAVES_DIR="$waves" "$@" \
    >"$tmp/log" 2>&1 && cmake --build "$b" >>"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "building $b"; }
}

# The size of a section of an object or program, 0 when it has none; with
# -fdata-sections an object's .rodata is .rodata.<name>, which counts too.
section() { arm-none-eabi-size -A "$1" | awk -v s="$2" '$1 == s || index($1, s ".") == 1 {n += $2} END {print n + 0}'; }

# The bundled bank, and a bank of 64 waves of 256 values (two of them named
# as the program looks them up).
mkdir "$tmp/big"
for ((w = 0; w < 64; w++)); do
  name=w$w
  [ $w = 10 ] && name=saw
  [ $w = 20 ] && name=sine
  for ((i = 0; i < 256; i++)); do printf '%d,\n' $(((w * 256 + i) % 65536 - 32768)); done >"$tmp/big/$name.h"
done

size() {
  local bank waves values table b obj
  for bank in bundled big; do
    waves=$src/examples/waves
    [ $bank = big ] && waves=$tmp/big
    # The table holds every value and the closing 0, two bytes each.
    values=$(cat "$waves"/*.[hH] | grep -oE -- '-?[0-9]+' | wc -l)
    table=$(((values + 1) * 2))
    for mode in ON OFF; do
      b="$tmp/$bank-$mode"
      build_firmware "$b" "$waves" board -DFIRMWARE_CONST=$mode
      obj=$b/CMakeFiles/firmware.dir/wavetab/firmware/wavetab_table.cpp.obj
      [ -f "$obj" ] || fail "no object of the table at $obj"
      if [ $mode = ON ]; then
        expect_eq "$(section "$obj" .rodata)" "$table" "$bank, --const: the table's .rodata"
        expect_eq "$(section "$obj" .data)" 0 "$bank, --const: the table's .data"
        expect_eq "$(section "$b/firmware" .data)" 0 "$bank, --const: the program's .data"
      else
        expect_eq "$(section "$obj" .data)" "$table" "$bank, without --const: the table's .data"
        expect_eq "$(section "$obj" .rodata)" 0 "$bank, without --const: the table's .rodata"
        [ "$(section "$b/firmware" .data)" -ge "$table" ] || fail "$bank, without --const: the table is not in the program's .data"
      fi
      # RAM: .data and .bss; flash: code, read-only data and the copy of .data.
      arm-none-eabi-size "$b/firmware" | awk -v what="$bank bank ($values values), CONST $mode" \
        'NR == 2 {printf "%s: flash %d bytes, RAM %d bytes\n", what, $1 + $2, $2 + $3}'
    done
  done
}

qemu() {
  local mode out
  build_firmware "$tmp/host" "$src/examples/waves" host
  "$tmp/host/firmware" >"$tmp/host.out" || fail "the host build fails"
  [ -s "$tmp/host.out" ] || fail "the host build prints nothing"
  for mode in ON OFF; do
    build_firmware "$tmp/arm-$mode" "$src/examples/waves" board -DFIRMWARE_CONST=$mode
    # Semihosting output into a file of its own; no serial port, monitor or
    # display.
    out=$tmp/arm-$mode.out
    timeout 120 qemu-system-arm -M mps2-an386 -display none -monitor none -serial none \
      -chardev file,id=out,path="$out" -semihosting-config enable=on,target=native,chardev=out \
      -kernel "$tmp/arm-$mode/firmware" </dev/null || fail "CONST $mode: qemu-system-arm failed (status $?)"
    cmp "$tmp/host.out" "$out" || { diff "$tmp/host.out" "$out" >&2 || true; fail "CONST $mode: the board prints other lines than the host"; }
    echo "ok: CONST $mode under qemu-system-arm, as on the host"
  done
  cat "$tmp/host.out"
}

"$what"
echo "$what: passed"
