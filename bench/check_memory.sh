#!/usr/bin/env bash
# Measures the peak memory (maximum resident set, /usr/bin/time) of
# wavebank check and wavebank plot on the folders that cost them most, and
# fails when one exceeds 64 MiB:
#   longest    500 waves of 65536 values (the fullest, longest bank);
#   padded     499 of them and one wave file at the size bound (16 MiB), its
#              values followed by a comment to the last byte;
#   zeros      a 16 MiB wave file of "0," only (8 million values, refused
#              at the 65537th) beside 499 waves;
#   gigabyte   a 1 GiB wave file beside 499 waves (refused unread).
# The folders hold one file's bytes many times over (hard links), so that the
# bench needs little disk. Usage: bash bench/check_memory.sh [build folder]
# (default: build, built if missing).
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/wavebank.sh "${1:-build}"
command -v /usr/bin/time >/dev/null || { echo "bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/wavebank-check-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT
limit_kib=$((64 * 1024))
bound=$((16 * 1024 * 1024))

# One wave of 65536 values: a saw over the whole range, one value a line.
awk 'BEGIN { for (i = 0; i < 65536; i++) printf "%d,\n", i - 32768 }' >"$work/wave.h"
# The same values, then a comment up to the size bound.
pad=$((bound - $(stat -c %s "$work/wave.h") - 4))
{ cat "$work/wave.h"; printf '/*'; head -c "$pad" /dev/zero | tr '\0' ' '; printf '*/'; } >"$work/padded.h"
# Nothing but "0," to the size bound.
yes 0, | tr -d '\n' | head -c "$bound" >"$work/zeros.h" || true
truncate -s 1G "$work/gigabyte.h"
[ "$(stat -c %s "$work/padded.h")" = "$bound" ] && [ "$(stat -c %s "$work/zeros.h")" = "$bound" ] ||
  { echo "bench: the bound files are not $bound bytes" >&2; exit 1; }

# A folder of `count` links to wave.h, and `odd` as its first wave file.
make_folder() {
  local dir=$work/$1 odd=$2 count=$3
  mkdir "$dir"
  for ((k = 0; k < count; k++)); do ln "$work/wave.h" "$dir/w$(printf %03d "$k").h"; done
  if [ -n "$odd" ]; then ln "$work/$odd" "$dir/a.h"; fi
}
make_folder longest "" 500
make_folder padded padded.h 499
make_folder zeros zeros.h 499
make_folder gigabyte gigabyte.h 499

# Peak resident memory in KiB and the exit status of a run.
measure() {
  local status=0
  /usr/bin/time -f '%M' "$@" >/dev/null 2>"$work/stderr" || status=$?
  # time prints its line last on standard error, after the program's own.
  echo "$(tail -n 1 "$work/stderr") $status"
}

failed=0
printf '%-10s %-6s %12s %7s\n' folder verb 'peak KiB' status
for folder in longest padded zeros gigabyte; do
  for verb in check plot; do
    args=("$bin" "$verb" "$work/$folder")
    if [ "$verb" = plot ]; then args+=(-o "$work/$folder.svg"); fi
    read -r kib status < <(measure "${args[@]}")
    printf '%-10s %-6s %12s %7s\n' "$folder" "$verb" "$kib" "$status"
    if [ "$kib" -gt "$limit_kib" ]; then failed=1; fi
  done
done
if [ "$failed" = 1 ]; then
  echo "bench: a run took more than $limit_kib KiB" >&2
  exit 1
fi
echo "every run within $limit_kib KiB"
