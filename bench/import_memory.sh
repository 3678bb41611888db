#!/usr/bin/env bash
# Peak memory of wavebank import against what it keeps, whatever a header
# claims. For each input, the peak resident size (/usr/bin/time's %M) must
# stay within 2 x the samples the run keeps (8 bytes a frame: the cycles as
# doubles) + 32 MiB; the header's claims must not count. Prints one table
# row per case and exits 1 when a case is over its bound.
# Usage: bash bench/import_memory.sh [build folder]   (default: build, built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."

. bench/wavebank.sh "${1:-build}"
for tool in /usr/bin/time python3 awk; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install time python3 gawk)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/wavebank-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The inputs: hostile headers beside honest files of the most a bank keeps.
python3 - "$work" <<'PY'
import math, os, struct, sys
out = sys.argv[1]

def riff(chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body

def chunk(name, data, size=None):
    return name + struct.pack("<I", len(data) if size is None else size) + data + (b"\0" if len(data) % 2 else b"")

fmt = chunk(b"fmt ", struct.pack("<HHIIHH", 1, 1, 44100, 88200, 2, 16))
def pcm(frames, value=lambda i: 0):
    return chunk(b"data", struct.pack("<%dh" % frames, *(value(i) for i in range(frames))))

# A 2 KB file whose 'clm ' chunk, after the data, claims 4 GB.
sine = lambda i: round(10000 * math.sin(2 * math.pi * i / 64))
with open(os.path.join(out, "clm4g.wav"), "wb") as f:
    f.write(riff([fmt, pcm(1024, sine), b"clm " + struct.pack("<I", 0xffffff00) + b"<!>64 wavetable"]))

# A small FLAC whose STREAMINFO claims 2^27 frames: a header and one frame.
streaminfo = bytearray(34)
streaminfo[0:4] = struct.pack(">HH", 4096, 4096)
# 44100 Hz, 1 channel, 16 bits, 2^27 samples.
bits = (44100 << 44) | (0 << 41) | (15 << 36) | (1 << 27)
streaminfo[10:18] = bits.to_bytes(8, "big")
with open(os.path.join(out, "claims.flac"), "wb") as f:
    f.write(b"fLaC" + bytes([0x80, 0, 0, 34]) + bytes(streaminfo) + bytes(480))

# 500 waves' worth, then a 256 MB file, sparse, which is never read.
with open(os.path.join(out, "a500.wav"), "wb") as f:
    f.write(riff([fmt, pcm(1000, sine)]))
with open(os.path.join(out, "b256m.wav"), "wb") as f:
    frames = 128 << 20
    head = b"RIFF" + struct.pack("<I", 4 + 24 + 8 + 2 * frames) + b"WAVE" + fmt + b"data" + struct.pack("<I", 2 * frames)
    f.write(head)
    f.truncate(len(head) + 2 * frames)

# The most a bank keeps: 500 cycles of 65536 frames in one file, honest.
with open(os.path.join(out, "big.wav"), "wb") as f:
    frames = 500 * 65536
    f.write(b"RIFF" + struct.pack("<I", 4 + 24 + 8 + 2 * frames) + b"WAVE" + fmt + b"data" + struct.pack("<I", 2 * frames))
    cycle = struct.pack("<65536h", *(round(12000 * math.sin(2 * math.pi * i / 65536)) for i in range(65536)))
    for _ in range(500):
        f.write(cycle)
PY

status=0
printf '| %-52s | %10s | %10s | %10s | %-4s | %s\n' "case" "kept MiB" "bound MiB" "peak MiB" "fits" "the run says"
printf '|%s|%s|%s|%s|%s|%s\n' "$(printf -- '-%.0s' {1..54})" "------------" "------------" "------------" "------" "---"
# case name, frames kept, then the import's arguments.
run() {
  local name=$1 kept=$2; shift 2
  rm -rf "$work/out"
  "$bin" import -q -o "$work/out" "$@" >/dev/null 2>"$work/err.txt" || true
  /usr/bin/time -o "$work/peak" -f %M "$bin" import -q -o "$work/out2" "$@" >/dev/null 2>&1 || true
  local peak_kib
  peak_kib=$(tail -n 1 "$work/peak")
  awk -v name="$name" -v kept="$kept" -v peak="$peak_kib" -v says="$(sed "s|$work/||g" "$work/err.txt" | head -c 70 | tr '\n' ' ')" 'BEGIN {
    mib = 1048576; kept_bytes = kept * 8; bound = 2 * kept_bytes + 32 * mib
    verdict = peak * 1024 <= bound ? "ok" : "OVER"
    printf "| %-52s | %10.1f | %10.1f | %10.1f | %-4s | %s\n", name, kept_bytes / mib, bound / mib, peak / 1024, verdict, says
    exit verdict == "ok" ? 0 : 1
  }' || status=1
}
run "2 KB WAV, 'clm ' chunk claiming 4 GB"                   1024 "$work/clm4g.wav"
run "522-byte FLAC claiming 2^27 frames, --frame-size 65536" 0 --frame-size 65536 "$work/claims.flac"
run "500 waves, then a 256 MB file"                          1000 --frame-size 2 "$work/a500.wav" "$work/b256m.wav"
run "500 cycles of 65536 frames to 256 samples"              $((500 * 65536)) --frame-size 65536 -n 256 "$work/big.wav"
exit $status
