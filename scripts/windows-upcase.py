#!/usr/bin/env python3
"""Writes src/windows_upcase.inc, the table by which names are compared as
Windows compares them, and tests/windows_upcase_pairs.txt, the same mapping
listed character by character, which the tests check the table against.

NTFS (and exFAT, FAT's long names) compare names by upcasing each UTF-16
unit through a table that is Unicode's simple uppercase mapping of the
16-bit plane; a character beyond it is a surrogate pair, whose units map
to themselves. Python has no call for the simple mapping: str.upper() gives
the full one, which differs from it only where it is longer than one
character; there the simple mapping is the titlecase one when that is a
single character (the Greek letters with ypogegrammeni), else none.
(Checked against Perl's Unicode::UCD Simple_Uppercase_Mapping, same
Unicode version: the same 1190 characters.)

python3 scripts/windows-upcase.py writes them in place; given a folder,
it writes both there instead (the tests compare them with those in place).
"""
import os
import sys
import unicodedata


def simple_upper(cp):
    c = chr(cp)
    u = c.upper()
    if len(u) == 1:
        return ord(u)
    t = c.title()
    return ord(t) if len(t) == 1 else cp


def mapped():
    return [(cp, simple_upper(cp)) for cp in range(0x10000)
            if not 0xD800 <= cp <= 0xDFFF and simple_upper(cp) != cp]


def runs(pairs):
    # Characters that move by the same amount, one after another (step 1)
    # or every second one (step 2, as Latin Extended-A's pairs): one row each.
    out = []
    for cp, up in pairs:
        delta = up - cp
        if out:
            first, last, d, step = out[-1]
            if d == delta and (cp - last == step or (first == last and cp - last in (1, 2))):
                out[-1] = [first, cp, d, cp - last]
                continue
        out.append([cp, cp, delta, 1])
    return out


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    table = os.path.join(root, "src", "windows_upcase.inc")
    listing = os.path.join(root, "tests", "windows_upcase_pairs.txt")
    if len(sys.argv) > 1:
        table = os.path.join(sys.argv[1], "windows_upcase.inc")
        listing = os.path.join(sys.argv[1], "windows_upcase_pairs.txt")
    pairs = mapped()
    version = unicodedata.unidata_version
    rows = runs(pairs)
    with open(table, "w") as f:
        f.write("// Made by scripts/windows-upcase.py from Unicode %s, as Python's\n"
                "// unicodedata has it: do not edit. Each row: the first and last character\n"
                "// of a run, what is added to each to upcase it, and the step from one\n"
                "// character of the run to the next. %d rows for %d characters.\n"
                % (version, len(rows), len(pairs)))
        for first, last, delta, step in rows:
            f.write("{0x%04x, 0x%04x, %d, %d},\n" % (first, last, delta, step))
    with open(listing, "w") as f:
        f.write("# Unicode %s: each character of the 16-bit plane that Windows upcases, and\n"
                "# what to; written by scripts/windows-upcase.py.\n" % version)
        for cp, up in pairs:
            f.write("%04x %04x\n" % (cp, up))


if __name__ == "__main__":
    main()
