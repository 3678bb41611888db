#!/usr/bin/env bash
# examples/firmware for a Cortex-M4, cross-compiled with Debian's
# arm-none-eabi toolchain against the installed wavetab package:
#   firmware_test.sh size <build dir> <source dir>    where the table lands: flash with --const, RAM without; the
#                                                     link's flash report (tables, levels, code, each once), and a
#                                                     bank that is both the program's and the notes' in flash once
#   firmware_test.sh qemu <build dir> <source dir>    the program run under qemu-system-arm, hard float and soft,
#                                                     prints what the host build prints (the notes and the sweep
#                                                     through the table oscillator), and the host build's notes
#                                                     are wavebank render --compact's
#   firmware_test.sh doc <build dir> <source dir>     docs/firmware.md's commands, run from the root as written
#   firmware_test.sh chip <build dir> <source dir> <chip>
#                                                     the program for another chip (toolchain-<chip>.cmake: cortex-m0,
#                                                     cortex-m7, cortex-m33, rv32imac) under the QEMU its toolchain
#                                                     file names prints what the host build prints, through each
#                                                     oscillator path the chip plays
# Exits 77 (skipped), naming the package, where a tool is missing.
set -euo pipefail
what=$1 build=$(cd "$2" && pwd) src=$(cd "$3" && pwd) chip=${4:-cortex-m4f}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "skipped: needs $1 (apt-get install $2)"; exit 77; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: got [$1], want [$2]"; }
fw=$src/examples/firmware

# A variable that a toolchain file sets: FIRMWARE_CPU_FLAGS, FIRMWARE_MEMORY
# or FIRMWARE_QEMU (toolchain-cortex-m0.cmake says what each is).
toolchain_var() {
  sed -n "s/^set($2 \"\{0,1\}\([^\"]*\)\"\{0,1\})\$/\1/p" "$fw/toolchain-$1.cmake"
}

# The cross compiler, C library and QEMU a chip's toolchain file needs, each
# skipped with the Debian package that brings it.
needs_tools() {
  local flags qemu
  flags=$(toolchain_var "$1" FIRMWARE_CPU_FLAGS) qemu=$(toolchain_var "$1" FIRMWARE_QEMU)
  [ -n "$flags" ] && [ -n "$qemu" ] || fail "toolchain-$1.cmake sets no FIRMWARE_CPU_FLAGS or FIRMWARE_QEMU"
  if grep -q riscv64-unknown-elf.cmake "$fw/toolchain-$1.cmake"; then
    command -v riscv64-unknown-elf-g++ >/dev/null || skip riscv64-unknown-elf-g++ gcc-riscv64-unknown-elf
    # picolibc, built for these flags, where Debian puts it (the toolchain
    # file riscv64-unknown-elf.cmake links it from there).
    # shellcheck disable=SC2086
    [ -f "/usr/lib/picolibc/riscv64-unknown-elf/lib/$(riscv64-unknown-elf-gcc $flags -print-multi-directory)/libc.a" ] ||
      skip "picolibc for riscv64-unknown-elf" picolibc-riscv64-unknown-elf
    [ "$2" = size ] || command -v qemu-system-riscv32 >/dev/null || skip qemu-system-riscv32 qemu-system-misc
  else
    command -v arm-none-eabi-g++ >/dev/null || skip arm-none-eabi-g++ gcc-arm-none-eabi
    # shellcheck disable=SC2086
    [ -f "$(arm-none-eabi-gcc $flags -print-file-name=libc.a)" ] ||
      skip "newlib for arm-none-eabi" libnewlib-arm-none-eabi
    [ "$2" = size ] || command -v qemu-system-arm >/dev/null || skip qemu-system-arm qemu-system-arm
  fi
}

needs_tools "$chip" "$what"
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
[ -x "$tmp/prefix/bin/wavebank" ] || skip "wavebank, for the header" "libsndfile1-dev libkissfft-dev pkg-config"

# Builds the firmware into $1 from the wave folder $2, for this machine
# ($3 "host") or a board: the Cortex-M4 with the FPU ("m4f") or floats in
# software ("m4"), or any chip by its toolchain file's name ("cortex-m0",
# "rv32imac"); further arguments go to cmake.
build_firmware() {
  local b=$1 waves=$2 where=$3
  shift 3
  local toolchain=()
  case $where in
    host) ;;
    m4 | m4f) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$fw/toolchain-cortex-$where.cmake") ;;
    *) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$fw/toolchain-$where.cmake") ;;
  esac
  cmake -S "$fw" -B "$b" "${toolchain[@]}" -DCMAKE_PREFIX_PATH="$tmp/prefix" -DWAVES_DIR="$waves" "$@" \
    >"$tmp/log" 2>&1 && cmake --build "$b" >>"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; fail "building $b"; }
}

# The size of a section of an object or program, 0 when it has none; with
# -fdata-sections an object's .rodata is .rodata.<name>, which counts too.
section() { arm-none-eabi-size -A "$1" | awk -v s="$2" '$1 == s || index($1, s ".") == 1 {n += $2} END {print n + 0}'; }

# The bundled bank, and a bank of 64 waves of 256 values, none of them named
# as a wave of the bundled bank.
mkdir "$tmp/big"
for ((w = 0; w < 64; w++)); do
  for ((i = 0; i < 256; i++)); do printf '%d,\n' $(((w * 256 + i) % 65536 - 32768)); done >"$tmp/big/$(printf 'w%02d' $w).h"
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
      build_firmware "$b" "$waves" m4f -DFIRMWARE_CONST=$mode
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
      # The notes' levels are const either way: flash, never RAM.
      obj=$b/CMakeFiles/note.dir/wavetab/note/wavetab_levels.cpp.obj
      [ -f "$obj" ] || fail "no object of the notes' levels at $obj"
      expect_eq "$(section "$obj" .data)" 0 "$bank, CONST $mode: the notes' levels' .data"
      [ "$(section "$obj" .rodata)" -gt "$notes" ] || fail "$bank, CONST $mode: the notes' levels are not in .rodata"
      if [ $mode = ON ]; then
        expect_eq "$(section "$b/firmware" .data)" 0 "$bank, --const: the program's .data"
      else
        # The notes play from their levels alone: the linker leaves their
        # bank's own table out (--gc-sections).
        [ "$(section "$b/firmware" .data)" -ge "$table" ] ||
          fail "$bank, without --const: the bank's table is not in the program's .data"
      fi
      # RAM: .data and .bss; flash: code, read-only data and the copy of .data.
      arm-none-eabi-size "$b/firmware" | awk -v what="$bank bank ($table bytes, and $notes for the notes), CONST $mode" \
        'NR == 2 {printf "%s: flash %d bytes, RAM %d bytes\n", what, $1 + $2, $2 + $3}'
      # The notes play from their levels: the bank's table once, the
      # notes' own table left out.
      flash_report "$b" "$table" "firmware $table" "$(section "$b/CMakeFiles/note.dir/wavetab/note/wavetab_levels.cpp.obj" .rodata)"
      echo "  $(cat "$tmp/flash")"
    done
  done
  # The notes' bank the program's own (one folder): its table in flash
  # once, whether the notes play from it (NONE) or from their levels.
  for levels in NONE COMPACT; do
    b=$tmp/same-$levels
    build_firmware "$b" "$tmp/big" m4f -DNOTE_WAVES_DIR="$tmp/big" -DNOTE_LEVELS=$levels
    table=$(table_bytes "$tmp/big")
    obj=$b/CMakeFiles/note.dir/wavetab/note/wavetab_levels.cpp.obj
    flash_report "$b" "$table" "firmware $table" "$([ $levels = NONE ] || section "$obj" .rodata)"
    echo "one 64 x 256 bank for the program and its notes, NOTE_LEVELS=$levels: $(cat "$tmp/flash")"
  done
}

# The flash report that the link of $1 printed (flash-report.cmake, in the
# build's log): its total is the program's flash as arm-none-eabi-size has
# it, its tables take $2 bytes ($3: each table's target and bytes), its
# levels $4 (none: 0), and code the rest. The line goes to $tmp/flash.
flash_report() {
  local b=$1 line total
  line=$(grep -E '^flash: [0-9]+ bytes: ' "$tmp/log") || fail "$b: the link prints no flash report"
  echo "$line" >"$tmp/flash"
  total=$(arm-none-eabi-size "$b/firmware" | awk 'NR == 2 {print $1 + $2}')
  expect_eq "$(sed -E 's/^flash: ([0-9]+) bytes: .*/\1/' "$tmp/flash")" "$total" "$b: the flash report's total"
  expect_eq "$(sed -E 's/.* tables ([0-9]+) \((.*)\), levels .*/\1 (\2)/' "$tmp/flash")" "$2 ($3)" "$b: the flash report's tables"
  expect_eq "$(sed -E 's/.*, levels ([0-9]+), .*/\1/' "$tmp/flash")" "${4:-0}" "$b: the flash report's levels"
  expect_eq "$(sed -E 's/.*, code and the rest ([0-9]+)$/\1/' "$tmp/flash")" "$((total - $2 - ${4:-0}))" \
    "$b: the flash report's code"
}

# The notes that the program printed in $1 are those wavebank render
# --compact plays from the same bank ($2) at the same pitch and rate: one
# oscillator, the same compact levels. The program prints, for each note, a line "note N: WAVE ...",
# the count of samples and the rate, and a stretch of its samples past the
# fade that render puts at a note's start. Each wave's notes are rendered
# together, in the program's order.
same_as_render() {
  local out=$1 bank=$2 waves wave notes count rate
  waves=$(awk '/^note [0-9]+:/ && !seen[$3]++ {print $3}' "$out")
  [ -n "$waves" ] || fail "the program plays no note"
  for wave in $waves; do
    # That wave's notes alone: each "note" line and the lines under it.
    awk -v w="$wave" '/^note / {keep = $3 == w} /^sweep: / {keep = 0} keep' "$out" >"$tmp/notes-of-wave"
    notes=$(awk '/^note [0-9]+:/ {sub(":", "", $2); printf "%s%s", sep, $2; sep = ","}' "$tmp/notes-of-wave")
    read -r count rate < <(awk '/^  [0-9]+ samples at [0-9]+ Hz/ {print $1, $4; exit}' "$tmp/notes-of-wave")
    [ -n "$rate" ] || fail "the program gives no count of samples and rate"
    "$tmp/prefix/bin/wavebank" render "$bank" -o "$tmp/notes.wav" --compact --rate "$rate" \
      --seconds "$(awk -v c="$count" -v r="$rate" 'BEGIN {printf "%.9g", c / r}')" --note "$notes" "$wave" \
      >/dev/null || fail "wavebank render of the program's notes of $wave"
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
      END { exit bad || shown != k }' "$tmp/rendered" "$tmp/notes-of-wave" >&2 ||
      fail "the notes of $wave differ from wavebank render's"
    echo "ok: notes $notes of $wave as wavebank render plays them"
  done
}

# The program printed in $1 one sweep through the table oscillator, of
# $2 frames (the notes' bank's waves), landed on its last frame; the
# board's samples are compared with the host's with the rest of the lines.
has_sweep() {
  grep -Eq "^sweep: .* position 0 to $(($2 - 1)) of $2 frames, level [0-9]+\$" "$1" ||
    fail "the program plays no sweep of $2 frames"
  awk '/^sweep: / {on = 1} on && /^  [0-9]+ samples at [0-9]+ Hz, hash 0x[0-9a-f]+$/ {n++} END {exit n != 1}' "$1" ||
    fail "the sweep gives no hash of its samples"
  grep -qx "  position at the end: $(($2 - 1))" "$1" || fail "the sweep does not land on its last frame"
}

# Runs the board's program $1 under the QEMU that chip $3's toolchain file
# names (the Cortex-M4's by default), its semihosting output into the file
# $2; no serial port, monitor or display.
run_board() {
  local qemu
  read -ra qemu <<<"$(toolchain_var "${3:-cortex-m4f}" FIRMWARE_QEMU)"
  timeout 120 "${qemu[@]}" -display none -monitor none -serial none \
    -chardev file,id=out,path="$2" -semihosting-config enable=on,target=native,chardev=out \
    -kernel "$1" </dev/null || fail "$1: ${qemu[*]} failed (status $?)"
}

qemu() {
  local build out wavebank=$tmp/prefix/bin/wavebank
  # The notes' bank is what import -n 256 makes today of the bundled saw and
  # sine, so that the example shows the importer's own output: those two
  # waves and nothing else (no level files, which banks no longer hold).
  "$wavebank" export "$src/examples/waves" --each "$tmp/cycles" >/dev/null || fail "export of examples/waves"
  "$wavebank" import -q -n 256 -o "$tmp/note-waves" "$tmp/cycles/saw.wav" "$tmp/cycles/SINE.wav" \
    >/dev/null || fail "import of examples/waves' saw and sine"
  diff -r "$tmp/note-waves" "$fw/note-waves" >/dev/null ||
    fail "examples/firmware/note-waves is not what wavebank import -n 256 makes of examples/waves (docs/firmware.md says how to make it again)"

  # A wave picked by its name in the header, as well as every wave.
  build_firmware "$tmp/host" "$src/examples/waves" host -DFIRMWARE_WAVE=saw
  "$tmp/host/firmware" >"$tmp/host.out" || fail "the host build fails"
  [ -s "$tmp/host.out" ] || fail "the host build prints nothing"
  grep -qx 'by name: saw: .*' "$tmp/host.out" || fail "the host build does not show the wave named by FIRMWARE_WAVE"
  same_as_render "$tmp/host.out" "$fw/note-waves"
  has_sweep "$tmp/host.out" 2
  # The FPU in use, with the tables in flash and in RAM; floats in software.
  for build in m4f-ON m4f-OFF m4-ON; do
    build_firmware "$tmp/$build" "$src/examples/waves" "${build%-*}" -DFIRMWARE_CONST="${build#*-}" -DFIRMWARE_WAVE=saw
    out=$tmp/$build.out
    run_board "$tmp/$build/firmware" "$out"
    cmp "$tmp/host.out" "$out" || { diff "$tmp/host.out" "$out" >&2 || true; fail "$build: the board prints other lines than the host"; }
    echo "ok: $build under qemu-system-arm, as on the host"
  done
  cat "$tmp/host.out"
}

# The first sh block of docs/firmware.md, run as a reader runs it: from the
# root of a copy of the source tree, whose build/ is this build (each of its
# entries linked, so that what the commands add to build/ lands in the
# copy). The board's program must print what the host build prints, and
# the page's own excerpt of that output (the first plain block after the
# commands; a line ending in "..." stands for its start) must be true.
doc() {
  local page=$src/docs/firmware.md
  awk '/^```sh$/ {inside = 1; next} inside && /^```$/ {exit} inside' "$page" >"$tmp/commands.sh"
  awk 'state == 0 && /^```sh$/ {state = 1; next} state == 1 && /^```$/ {state = 2; next}
       state == 2 && /^```$/ {state = 3; next} state == 3 && /^```$/ {exit} state == 3' "$page" >"$tmp/excerpt"
  [ -s "$tmp/commands.sh" ] || fail "docs/firmware.md has no sh block"
  [ -s "$tmp/excerpt" ] || fail "docs/firmware.md shows no output after its commands"
  mkdir "$tmp/root" "$tmp/root/build"
  tar -C "$src" --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . | tar -C "$tmp/root" -xf -
  # All but an install of the reader's own that the commands would write into.
  find "$build" -mindepth 1 -maxdepth 1 ! -name prefix -exec ln -s {} "$tmp/root/build/" \;
  # QEMU writes the program's semihosting output on its stderr.
  (cd "$tmp/root" && timeout 600 bash -e "$tmp/commands.sh") </dev/null >"$tmp/doc.out" 2>&1 ||
    { cat "$tmp/doc.out" >&2; fail "docs/firmware.md's commands fail as written"; }
  build_firmware "$tmp/host" "$src/examples/waves" host
  "$tmp/host/firmware" >"$tmp/host.out" || fail "the host build fails"
  # The build's own lines come first; the board's start with the bank's.
  awk -v first="$(head -1 "$tmp/host.out")" '$0 == first {on = 1} on' "$tmp/doc.out" >"$tmp/board.out"
  cmp "$tmp/host.out" "$tmp/board.out" ||
    { diff "$tmp/host.out" "$tmp/board.out" >&2 || true; fail "the board, built as the page says, prints other lines than the host"; }
  awk 'NR == FNR { out[NR] = $0; n = NR; next }
       { line = $0; prefix = sub(/ \.\.\.$/, "", line)
         while (++at <= n && !(prefix ? index(out[at], line) == 1 : out[at] == line)) {}
         if (at > n) { printf "docs/firmware.md shows a line the program does not print: %s\n", $0; exit 1 } }' \
    "$tmp/host.out" "$tmp/excerpt" >&2 || fail "docs/firmware.md's excerpt of the output is not the program's"
  echo "ok: docs/firmware.md's commands, as written from the root, build and run the board's program"
}

# A bank of 64 waves of 256 values, as the notes' bank with its compact
# levels: the program links for the Cortex-M4F, its table and levels in
# flash, the levels in at most twice the table's bytes, and the board plays
# its first and last waves as the host does and as wavebank render
# --compact does.
bank64() {
  local b=$tmp/bank64 table levels
  build_firmware "$tmp/host" "$src/examples/waves" host -DNOTE_WAVES_DIR="$tmp/big"
  "$tmp/host/firmware" >"$tmp/host.out" || fail "the host build fails"
  build_firmware "$b" "$src/examples/waves" m4f -DNOTE_WAVES_DIR="$tmp/big"
  table=$(table_bytes "$tmp/big")
  expect_eq "$(section "$b/CMakeFiles/note.dir/wavetab/note/wavetab_table.cpp.obj" .rodata)" "$table" \
    "the 64 x 256 bank's table in .rodata"
  levels=$(section "$b/CMakeFiles/note.dir/wavetab/note/wavetab_levels.cpp.obj" .rodata)
  [ "$levels" -gt 0 ] && [ "$levels" -le $((2 * table)) ] ||
    fail "the 64 x 256 bank's compact levels: $levels bytes of .rodata, not within twice the table's $table"
  run_board "$b/firmware" "$tmp/bank64.out"
  cmp "$tmp/host.out" "$tmp/bank64.out" ||
    { diff "$tmp/host.out" "$tmp/bank64.out" >&2 || true; fail "the board plays the 64 x 256 bank otherwise than the host"; }
  expect_eq "$(awk '/^note [0-9]+:/ && !seen[$3]++ {printf "%s ", $3}' "$tmp/host.out")" "w00 w63 " "the waves played"
  same_as_render "$tmp/host.out" "$tmp/big"
  has_sweep "$tmp/host.out" 64
  arm-none-eabi-size "$b/firmware" | awk -v what="Cortex-M4F, notes from a 64 x 256 bank ($table bytes, compact levels $levels bytes), CONST ON" \
    'NR == 2 {printf "%s: flash %d bytes, RAM %d bytes\n", what, $1 + $2, $2 + $3}'
}

# The oscillator paths each chip's notes are played through: float on
# every chip (soft float where it has no FPU: libgcc's routines round as
# the host's FPU does), and the fixed-point path too on the chips without
# an FPU, their toolchain files' default.
declare -A paths=([cortex-m0]="FLOAT FIXED" [cortex-m7]=FLOAT [cortex-m33]=FLOAT [rv32imac]="FLOAT FIXED")

# The program for $chip under its QEMU prints what the host build prints,
# byte for byte, through each of its oscillator paths: the bank's lines,
# every note's samples, and the sweep through the table oscillator.
chip() {
  local path
  [ -n "${paths[$chip]:-}" ] || fail "no oscillator paths for chip $chip"
  for path in ${paths[$chip]}; do
    build_firmware "$tmp/host-$path" "$src/examples/waves" host -DNOTE_OSCILLATOR=$path
    "$tmp/host-$path/firmware" >"$tmp/host-$path.out" || fail "the host build fails ($path)"
    has_sweep "$tmp/host-$path.out" 2
    build_firmware "$tmp/$chip-$path" "$src/examples/waves" "$chip" -DNOTE_OSCILLATOR=$path
    run_board "$tmp/$chip-$path/firmware" "$tmp/$chip-$path.out" "$chip"
    cmp "$tmp/host-$path.out" "$tmp/$chip-$path.out" ||
      { diff "$tmp/host-$path.out" "$tmp/$chip-$path.out" >&2 || true; fail "$chip, $path: the board prints other lines than the host"; }
    echo "ok: $chip, $path oscillators, under $(toolchain_var "$chip" FIRMWARE_QEMU), as on the host"
  done
}

"$what"
echo "$what${4:+ $4}: passed"
