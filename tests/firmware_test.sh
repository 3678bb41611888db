#!/usr/bin/env bash
# examples/firmware for a Cortex-M4, cross-compiled with Debian's
# arm-none-eabi toolchain against the installed wavetab package:
#   firmware_test.sh size <build dir> <source dir>  where the table lands: flash with --const, RAM without
#   firmware_test.sh qemu <build dir> <source dir>  the program run under qemu-system-arm prints what the host build
#                                                   prints, and the host build's notes are wavebank render's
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

# The bytes of the table of a folder of wave files: every value and the
# closing 0, two bytes each.
table_bytes() { echo $((($(cat "$1"/*.[hH] | grep -oE -- '-?[0-9]+' | wc -l) + 1) * 2)); }

size() {
  local bank waves table notes b obj t
  for bank in bundled big; do
    waves=$src/examples/waves
    [ $bank = big ] && waves=$tmp/big
    table=$(table_bytes "$waves")
    for mode in ON OFF; do
      b="$tmp/$bank-$mode"
      build_firmware "$b" "$waves" board -DFIRMWARE_CONST=$mode
      # The bank's table, and the table of the bank with levels that the
      # notes are played from.
      notes=$(table_bytes "$fw/note-waves")
      for t in "firmware $table" "note $notes"; do
        set -- $t
        obj=$b/CMakeFiles/$1.dir/wavetab/$1/wavetab_table.cpp.obj
        [ -f "$obj" ] || fail "no object of the table at $obj"
        if [ $mode = ON ]; then
          expect_eq "$(section "$obj" .rodata)" "$2" "$bank, --const: the $1 table's .rodata"
          expect_eq "$(section "$obj" .data)" 0 "$bank, --const: the $1 table's .data"
        else
          expect_eq "$(section "$obj" .data)" "$2" "$bank, without --const: the $1 table's .data"
          expect_eq "$(section "$obj" .rodata)" 0 "$bank, without --const: the $1 table's .rodata"
        fi
      done
      if [ $mode = ON ]; then
        expect_eq "$(section "$b/firmware" .data)" 0 "$bank, --const: the program's .data"
      else
        [ "$(section "$b/firmware" .data)" -ge $((table + notes)) ] ||
          fail "$bank, without --const: the tables are not in the program's .data"
      fi
      # RAM: .data and .bss; flash: code, read-only data and the copy of .data.
      arm-none-eabi-size "$b/firmware" | awk -v what="$bank bank ($table bytes, and $notes for the notes), CONST $mode" \
        'NR == 2 {printf "%s: flash %d bytes, RAM %d bytes\n", what, $1 + $2, $2 + $3}'
    done
  done
}

# The notes that the program printed in $1 are those wavebank render plays
# from the same bank ($2) at the same pitch and rate: one oscillator, one
# table layout. The program prints, for each note, a line "note N: WAVE ...",
# the count of samples and the rate, and a stretch of its samples past the
# fade that render puts at a note's start.
same_as_render() {
  local out=$1 bank=$2 notes wave count rate
  notes=$(awk '/^note [0-9]+:/ {sub(":", "", $2); printf "%s%s", sep, $2; sep = ","}' "$out")
  [ -n "$notes" ] || fail "the program plays no note"
  wave=$(awk '/^note [0-9]+:/ {print $3; exit}' "$out")
  read -r count rate < <(awk '/^  [0-9]+ samples at [0-9]+ Hz/ {print $1, $4; exit}' "$out")
  [ -n "$rate" ] || fail "the program gives no count of samples and rate"
  "$tmp/prefix/bin/wavebank" render "$bank" -o "$tmp/notes.wav" --rate "$rate" \
    --seconds "$(awk -v c="$count" -v r="$rate" 'BEGIN {printf "%.9g", c / r}')" --note "$notes" "$wave" \
    >/dev/null || fail "wavebank render of the program's notes"
  # A plain 16-bit WAV: the samples follow a header of 44 bytes.
  [ "$(dd if="$tmp/notes.wav" bs=1 skip=36 count=4 2>/dev/null)" = data ] || fail "render's WAV: no data chunk at 36"
  od -An -v -td2 -w2 --endian=little -j44 "$tmp/notes.wav" >"$tmp/rendered"
  awk -v count="$count" '
    NR == FNR { rendered[NR - 1] = $1 + 0; next }
    /^note [0-9]+:/ { note = $2; k++ }
    /^  samples [0-9]+ to [0-9]+:/ {
      shown++
      for (i = 5; i <= NF; i++) {
        at = $2 + i - 5
        if ($i != rendered[(k - 1) * count + at]) {
          printf "note %s sample %d: %s, where wavebank render has %s\n", note, at, $i, rendered[(k - 1) * count + at]
          bad = 1
        }
      }
    }
    END { exit bad || shown != k }' "$tmp/rendered" "$out" >&2 || fail "the notes differ from wavebank render's"
  echo "ok: notes $notes of $wave as wavebank render plays them"
}

qemu() {
  local mode out wavebank=$tmp/prefix/bin/wavebank
  # The notes' bank is what import --levels makes today of the bundled saw
  # and sine, so that the example shows the importer's own output.
  "$wavebank" export "$src/examples/waves" --each "$tmp/cycles" >/dev/null || fail "export of examples/waves"
  "$wavebank" import -q --levels -n 256 -o "$tmp/note-waves" "$tmp/cycles/saw.wav" "$tmp/cycles/SINE.wav" \
    >/dev/null || fail "import of examples/waves' saw and sine"
  diff -r "$tmp/note-waves" "$fw/note-waves" >/dev/null ||
    fail "examples/firmware/note-waves is not what wavebank import --levels makes of examples/waves (docs/firmware.md says how to make it again)"

  build_firmware "$tmp/host" "$src/examples/waves" host
  "$tmp/host/firmware" >"$tmp/host.out" || fail "the host build fails"
  [ -s "$tmp/host.out" ] || fail "the host build prints nothing"
  same_as_render "$tmp/host.out" "$fw/note-waves"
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
