#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into tests/fuzz/corpus/<target>/.

The seeds are committed; this is how they were made, and how to remake
them when a format changes. The journal target's seeds come from
journal_seeds.cpp, which the build's fuzz.journal_seeds test holds to them.

    python3 tests/fuzz/make_seeds.py
"""
import base64
import os
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
tests = os.path.dirname(here)
corpus = os.path.join(here, "corpus")


def put(target, name, data):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- journal -------------------------------------------------------------
# Written by journal_seeds.cpp from the tests' one journal writer
# (tests/journal_writer.h), built here with $CXX (c++ when unset): the
# seeds and the tests that plant journals share one oracle of the format.

def journal_seeds():
    folder = os.path.join(corpus, "journal")
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        program = os.path.join(work, "journal_seeds")
        subprocess.run([os.environ.get("CXX", "c++"), "-std=c++17", "-I", tests,
                        os.path.join(here, "journal_seeds.cpp"), os.path.join(tests, "journal_writer.cpp"),
                        "-o", program], check=True)
        subprocess.run([program, folder], check=True)


journal_seeds()

# --- wave_text -----------------------------------------------------------

texts = {
    "plain": "0, 1, 2, 3,\n",
    "signs-hex": "-32768, 32767, 0x7fff, +5,\r\n",
    "comments": "/* a */ 1, // b\n2, /* multi\nline */ 3,\n",
    "splice": "1, 2 \\\n, 3,\n",
    "splice-comment": "1, // note \\\n2,\n",
    "octal": "010, 2,\n",
    "trigraph": "1, ??/\n2,\n",
    "lf-cr": "1, \\\n\r2,\n",
    "cr-only": "1,\r2,\r",
    "name": "FOO, 1,\n",
    "float": "1.5, 2e3,\n",
    "range": "32768,\n",
    "no-comma": "1, 2\n",
    "open-comment": "1, /* never closed\n",
    "nul": "1,\\\x00\n2,\n",
    "empty": "",
}
for name, text in texts.items():
    put("wave_text", name, text)

# --- audio ---------------------------------------------------------------

def riff(chunks, form=b"WAVE"):
    body = form + b"".join(cid + struct.pack("<I", len(d)) + d + (b"\0" if len(d) & 1 else b"") for cid, d in chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wav(samples, channels=1, bits=16, rate=8000, fmt_tag=1, clm=None, fact=None, pack=None):
    frame = channels * bits // 8
    fmt = struct.pack("<HHIIHH", fmt_tag, channels, rate, rate * frame, frame, bits)
    data = pack(samples) if pack else struct.pack("<%dh" % len(samples), *samples)
    chunks = [(b"fmt ", fmt)]
    if fact is not None:
        chunks.append((b"fact", struct.pack("<I", fact)))
    if clm is not None:
        chunks.append((b"clm ", clm))
    chunks.append((b"data", data))
    return riff(chunks)


def aiff(samples, channels=1):
    # 80-bit float 8000.0
    rate = b"\x40\x0b\xfa\x00\x00\x00\x00\x00\x00\x00"
    comm = struct.pack(">hIh", channels, len(samples) // channels, 16) + rate
    ssnd = struct.pack(">II", 0, 0) + struct.pack(">%dh" % len(samples), *samples)
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


ramp = [k * 4000 - 16000 for k in range(8)]
audio = {
    "mono": (0, wav(ramp)),
    "stereo-left": (1, wav(ramp, channels=2)),
    "three-channels": (3 | 4, wav(ramp[:6], channels=3)),
    "clm": (0, wav(ramp, clm=b"<!>4 10000000 wavetable\0")),
    "clm-bad": (0, wav(ramp, clm=b"<!>1 x")),
    "clm-huge": (0, wav(ramp, clm=b"<!>99999999999")),
    "fixed-frames": (0x20 | (2 << 6), wav(ramp)),
    "float": (0, wav([0.5, -0.5, float("inf"), 0.25], bits=32, fmt_tag=3,
                     pack=lambda s: struct.pack("<%df" % len(s), *s))),
    "u8": (0, wav([0, 64, 128, 255], bits=8, pack=bytes)),
    "cut-short": (0, wav(ramp)[:-6]),
    "zero-channels": (0, wav(ramp, channels=0)),
    "zero-rate": (0, wav(ramp, rate=0)),
    "aiff": (0, aiff(ramp)),
    "ima-fact": (0, wav([0] * 256, bits=4, fmt_tag=0x11, fact=1000, pack=lambda s: bytes(len(s) // 2))),
    # Found by the fuzzer: MPEG layer I frames that decode past full scale.
    "mpeg-overshoot": (128, base64.b64decode(
        "//8AAAAAAAAAAAoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoAAAD//wAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAFJJRlg0AAAAAAAAAABgV0FWRQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAOM+AACASRAAAAAAAAAAAAAAAIAA1A==")),
}
for name, (how, data) in audio.items():
    put("audio", name, bytes([how]) + data)

# --- identifier ----------------------------------------------------------

names = {
    "plain": "saw",
    "digit": "1st.h",
    "keyword": "class.h",
    "reserved-double": "__cplusplus",
    "reserved-capital": "_Bool",
    "dots": "a..b.H",
    "non-ascii": "s\xc3\xa4ge.h",
    "bytes": "a\x01\xff-b",
    "underscores": "_\x80_",
    "macro": "errno",
    "namespace": "synth::tables\0saw.h\0square.h",
    "namespace-reserved": "a::__b\0x",
    "collide": "a-b\0a_b",
    "many": "\0".join("w%d.h" % k for k in range(20)),
}
for name, text in names.items():
    put("identifier", name, text)

# --- wavetab_options -----------------------------------------------------

lines = {
    "folders": ["-C", "bank", "-o", "build"],
    "attached": ["-Cbank", "--output=build", "--const"],
    "help": ["--help"],
    "version": ["--version=x"],
    "twice": ["-C", "a", "--directory", "b"],
    "empty": ["-C", ""],
    "missing": ["-o"],
    "operand": ["--", "-C"],
    "unknown": ["--directory-x=y", "-"],
}
for name, args in lines.items():
    put("wavetab_options", name, "\0".join(args))

# --- wavebank_options ----------------------------------------------------

lines = {
    "import": ["import", "-q", "-o", "out", "-n", "256", "--channel=left", "--frame-size", "64",
               "--normalize", "bank", "--remove-dc", "--replace", "--levels", "in.wav"],
    "check": ["check", "bank"],
    "plot": ["plot", "bank", "-o", "p.svg"],
    "render": ["render", "bank", "-o", "x.wav", "--rate", "48000", "--seconds", "1", "--note", "60,64", "saw"],
    "export": ["export", "bank", "-o", "t.wav"],
    "header": ["header", "bank", "-o", "b.h", "--const", "--namespace", "a::b", "--depfile", "b.d"],
    "help": ["--help"],
    "verb-help": ["import", "--help"],
    "near-verb": ["imprt"],
    "near-option": ["import", "--normalise=wave"],
    "attached-flag": ["import", "-qx"],
    "repeat": ["render", "--note", "1", "--note", "2", "-o", "a", "-o", "b"],
    "no-verb": [],
    "dash": ["check", "-", "--", "-q"],
    "numbers": ["render", "--rate", "0x1f40", "--seconds", ".5", "-o", "a.wav", "--note", "60", "saw"],
    "number-forms": ["import", "-n", "1e3", "--frame-size", "0064", "--channel", "2.", "8000.0", "3600.0001"],
}
for name, args in lines.items():
    put("wavebank_options", name, "\0".join(args))

# --- wt ------------------------------------------------------------------
# The first byte is the plan (odd: a fixed frame size); "vawt" is put back
# in front of the rest by the target.

def wt(frame_size, frames, flags, data):
    return struct.pack("<IHH", frame_size, frames, flags) + data


wts = {
    "int16": (0, wt(4, 2, 0xC, struct.pack("<8h", *ramp))),
    "int16-15bit": (0, wt(4, 2, 0x4, struct.pack("<8h", *[v // 2 for v in ramp]))),
    "float": (0, wt(2, 2, 0x0, struct.pack("<4f", 0.5, -0.5, 1.0, -1.0))),
    "float-nan": (0, wt(2, 1, 0x0, struct.pack("<2f", 0.5, float("nan")))),
    "metadata": (0, wt(2, 1, 0x1C, struct.pack("<2h", 1, -1) + b"<meta/>")),
    "sample": (1, wt(4, 2, 0xD, struct.pack("<8h", *ramp))),
    "short": (0, wt(4, 2, 0xC, struct.pack("<3h", 1, 2, 3))),
    "trailing": (0, wt(2, 1, 0xC, struct.pack("<3h", 1, 2, 3))),
    "size-3": (0, wt(3, 1, 0xC, struct.pack("<3h", 1, 2, 3))),
    "flags": (0, wt(2, 1, 0x8C, struct.pack("<2h", 1, 2))),
    "header-only": (0, b"\x04\x00"),
}
for name, (how, data) in wts.items():
    put("wt", name, bytes([how]) + data[:])

# --- wav_hints -----------------------------------------------------------
# Four bytes of the frame count the samples' reader found, then the file.

def cue(points):
    return struct.pack("<I", len(points)) + b"".join(
        struct.pack("<II4sIII", i + 1, p, b"data", 0, 0, p) for i, p in enumerate(points))


def smpl(start, end):
    return struct.pack("<9I", 0, 0, 22676, 60, 0, 0, 0, 1, 0) + struct.pack("<6I", 1, 0, start, end, 0, 0)


def hinted(chunks, samples=16, rate=8000):
    fmt = struct.pack("<HHIIHH", 1, 1, rate, 2 * rate, 2, 16)
    return riff([(b"fmt ", fmt)] + chunks + [(b"data", bytes(2 * samples))])


hints = {
    "srge": (16, hinted([(b"srge", struct.pack("<II", 1, 4))])),
    "srge-short": (16, hinted([(b"srge", struct.pack("<I", 1))])),
    "uhwt": (16, hinted([(b"uhWT", struct.pack("<IIII", 0, 4, 4, 0) + b" " * 254 + b"\0\0")])),
    "cue": (16, hinted([(b"cue ", cue([0, 4, 8, 12]))])),
    "cue-uneven": (16, hinted([(b"cue ", cue([4, 5, 12]))])),
    "cue-lying": (16, hinted([(b"cue ", struct.pack("<I", 99999))])),
    "smpl": (16, hinted([(b"smpl", smpl(4, 7))])),
    "smpl-out": (16, hinted([(b"smpl", smpl(8, 12))])),
    "waveedit": (16384, hinted([], samples=16384, rate=44100)),
    "chunk-past-end": (16, hinted([(b"JUNK", b"")])[:-40] + b"JUNK\xff\xff\xff\x7f"),
}
for name, (frames, data) in hints.items():
    put("wav_hints", name, struct.pack("<I", frames) + data)

sys.exit(0)
