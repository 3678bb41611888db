#!/usr/bin/env bash
# Measures wavetab on two reproducible folders and prints one table:
#   small: 500 wave files
#   big:   100,000 entries, 500 of them wave files (the rest .wav, .txt, .hpp)
# Instruction counts (callgrind, user space, the loader included) and system
# call counts are stable from run to run; memory and wall time are not.
# The folders are made under $TMPDIR (default /tmp): put it on a real disk,
# as flushing the outputs costs nothing on tmpfs.
# Usage: bash bench/run.sh [path/to/wavetab [path/to/baseline-wavetab]]
#   (default: build/wavetab, built if missing). A baseline, such as a build of
#   an earlier commit, gets its rows beside, measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${1:-build/wavetab}
if [ ! -x "$bin" ]; then
  cmake -B build -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build --target wavetab >/dev/null
fi
bin=$(readlink -f "$bin")
base=${2:+$(readlink -f "$2")}
for tool in valgrind strace hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install valgrind strace hyperfine time)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/folders.sh"
make_listing_folders "$work"

instructions() {  # user-space instructions of one run
  (cd "$1" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "${@:2}" 2>&1 >/dev/null) |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
syscalls() {  # count of the system calls matching a pattern in one run
  (cd "$1" && strace -qq -o "$work/trace" "${3:-$bin}" >/dev/null)
  grep -cE "$2" "$work/trace" || true
}
output_writes() {  # writes to anything but standard output and error
  (cd "$1" && strace -qq -e trace=write -o "$work/trace" "$bin" >/dev/null)
  grep -cvE '^write\([12],' "$work/trace" || true
}
peak_kib() { (cd "$1" && /usr/bin/time -f %M "${@:2}" 2>&1 >/dev/null | tail -n 1); }
mean_ms() {
  (cd "$1" && hyperfine -N --warmup 20 --runs "${3:-300}" --export-json "$work/h.json" "$2" >/dev/null 2>&1)
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("%.2f ± %.2f" % (r["mean"]*1e3, r["stddev"]*1e3))' "$work/h.json"
}

echo "wavetab benchmark, $(date -u +%Y-%m-%d), $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "folders on: $(df --output=fstype "$work" | tail -n 1)"
echo
printf '| %-40s | %14s | %14s |\n' figure small big
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..42})" "$(printf -- '-%.0s' {1..16})" "$(printf -- '-%.0s' {1..16})"
row() { printf '| %-40s | %14s | %14s |\n' "$1" "$2" "$3"; }
row "instructions, wavetab" "$(instructions "$work/small" "$bin")" "$(instructions "$work/big" "$bin")"
row "instructions, /bin/true" "$(instructions "$work/small" /bin/true)" "$(instructions "$work/big" /bin/true)"
row "stat-family calls" "$(syscalls "$work/small" '^(new)?f?stat|^statx|^lstat')" "$(syscalls "$work/big" '^(new)?f?stat|^statx|^lstat')"
row "directory reads (getdents64)" "$(syscalls "$work/small" '^getdents')" "$(syscalls "$work/big" '^getdents')"
row "writes, waves.cpp + wavename.inc" "$(output_writes "$work/small")" "$(output_writes "$work/big")"
row "system calls in all" "$(syscalls "$work/small" '^[a-z]')" "$(syscalls "$work/big" '^[a-z]')"
row "peak memory KiB, wavetab" "$(peak_kib "$work/small" "$bin")" "$(peak_kib "$work/big" "$bin")"
row "peak memory KiB, /bin/true" "$(peak_kib "$work/small" /bin/true)" "$(peak_kib "$work/big" /bin/true)"
row "wall ms, wavetab (hyperfine)" "$(mean_ms "$work/small" "$bin")" "$(mean_ms "$work/big" "$bin" 100)"
row "wall ms, ls -f (hyperfine)" "$(mean_ms "$work/small" 'ls -f')" "$(mean_ms "$work/big" 'ls -f' 100)"
# What flushing the outputs to the disk costs: the time the kernel spends in
# the two fsync calls of a run, median of 21 runs (strace -T).
fsync_ms() {
  for _ in $(seq 21); do
    (cd "$1" && strace -qq -T -e trace=fsync -o "$work/trace" "${2:-$bin}" >/dev/null)
    sed -n 's/.*<\([0-9.]*\)>$/\1/p' "$work/trace" | awk '{ s += $1 } END { printf "%.3f\n", s * 1000 }'
  done | sort -n | sed -n 11p
}
row "ms in fsync, both outputs (median)" "$(fsync_ms "$work/small")" "$(fsync_ms "$work/big")"

# What the run's recovery costs: a clean folder costs two lookups for a
# journal; a folder left by a run killed between its two placements is put
# back first. Each killed folder is made anew before each measured run.
mkdir "$work/killed"
cp -a "$work/small/." "$work/killed/"
(cd "$work/killed" && "$bin" >/dev/null && rm -f WAVE1499.H &&
  strace -qq -o /dev/null -e inject=renameat:signal=KILL:when=2 "$bin" >/dev/null 2>&1) 2>/dev/null || true
[ -e "$work/killed/.wavetab-journal" ] || { echo "bench: the killed run left no journal" >&2; exit 1; }
fresh_killed() { rm -rf "$work/k" && cp -a "$work/killed" "$work/k"; }
killed_instructions() { fresh_killed && instructions "$work/k" "$bin"; }
killed_syscalls() { fresh_killed && syscalls "$work/k" '^[a-z]'; }
killed_ms() {
  (cd "$work" && hyperfine -N --warmup 5 --runs 100 --prepare "sh -c 'rm -rf $work/k && cp -a $work/killed $work/k'" \
     --export-json "$work/h.json" "sh -c 'cd $work/k && $bin'" >/dev/null 2>&1)
  python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("%.2f ± %.2f" % (r["mean"]*1e3, r["stddev"]*1e3))' "$work/h.json"
}
echo
printf '| %-40s | %14s |\n' "500 names, a killed run's folder" "small"
printf '|%s|%s|\n' "$(printf -- '-%.0s' {1..42})" "$(printf -- '-%.0s' {1..16})"
row1() { printf '| %-40s | %14s |\n' "$1" "$2"; }
row1 "instructions, wavetab putting it back" "$(killed_instructions)"
row1 "system calls, wavetab putting it back" "$(killed_syscalls)"
row1 "wall ms, wavetab putting it back (sh)" "$(killed_ms)"
if [ -n "$base" ]; then
  echo
  printf '| %-40s | %14s | %14s |\n' "beside a baseline, 500 names" "wavetab" "baseline"
  printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..42})" "$(printf -- '-%.0s' {1..16})" "$(printf -- '-%.0s' {1..16})"
  row "instructions" "$(instructions "$work/small" "$bin")" "$(instructions "$work/small" "$base")"
  row "system calls in all" "$(syscalls "$work/small" '^[a-z]')" "$(syscalls "$work/small" '^[a-z]' "$base")"
  row "fsync calls" "$(syscalls "$work/small" '^fsync')" "$(syscalls "$work/small" '^fsync' "$base")"
  row "ms in fsync (median)" "$(fsync_ms "$work/small")" "$(fsync_ms "$work/small" "$base")"
  (cd "$work/small" && hyperfine -N --warmup 20 --runs 300 --export-json "$work/h.json" "$bin" "$base" >/dev/null 2>&1)
  walls=$(python3 -c 'import json,sys; print(" ".join("%.2f±%.2f" % (r["mean"]*1e3, r["stddev"]*1e3) for r in json.load(open(sys.argv[1]))["results"]))' "$work/h.json")
  row "wall ms (hyperfine, one run)" "${walls%% *}" "${walls##* }"
fi
