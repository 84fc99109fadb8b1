#!/usr/bin/env python3
"""Generates the .enc encoding files of this directory.

Table encodings ("S" single-byte, "D" double-byte, "M" multi-byte) come from
Python's codec tables, two small 7-bit national sets from the glibc charmap
sources in /usr/share/i18n/charmaps, and the escape-driven encodings are
written from the lists below. Characters beyond U+FFFF and bytes that decode
to more than one character have no place in the 16-bit tables and are left
out. The output is deterministic: run `python3 gen_encodings.py` here (or
pass a target directory) and commit the result together with this script.
"""

import codecs
import gzip
import os
import re
import sys

CHARMAP_DIR = "/usr/share/i18n/charmaps"

# name of the file -> Python codec, single-byte
SINGLE_BYTE = {
    "ascii": "ascii",
    **{f"iso8859-{n}": f"iso8859_{n}" for n in range(1, 17) if n != 12},
    **{f"cp{n}": f"cp{n}" for n in range(1250, 1259)},
    **{f"cp{n}": f"cp{n}" for n in (437, 737, 775, 850, 852, 855, 857, 860,
                                    861, 862, 863, 864, 865, 866, 869, 874)},
    "koi8-r": "koi8_r",
    "koi8-u": "koi8_u",
    "macRoman": "mac_roman",
    "macCentEuro": "mac_latin2",
    "macCroatian": "mac_croatian",
    "macCyrillic": "mac_cyrillic",
    "macGreek": "mac_greek",
    "macIceland": "mac_iceland",
    "macRomania": "mac_romanian",
    "macTurkish": "mac_turkish",
    "macArabic": "mac_arabic",
    "macFarsi": "mac_farsi",
    "tis-620": "tis_620",
}

# Seven-bit national sets taken from the charmap sources (only their
# 0x00-0x7F half), with the upper half of a codec added where the set has
# one: JIS X 0201 carries the half-width katakana at 0xA1-0xDF.
CHARMAP_SINGLE_BYTE = {
    "jis0201": ("JIS_X0201", "shift_jis", range(0xA1, 0xE0)),
    "gb1988": ("GB_1988-80", None, ()),
}

# Full eight-bit sets taken from the charmap sources.
CHARMAP_EIGHT_BIT = {
    "macUkraine": "MAC-UK",
}

# name -> (Python codec, lead bytes, trail bytes): EUC-style and DBCS
# encodings whose single bytes live on page 0.
MULTI_BYTE = {
    "shiftjis": ("shift_jis", list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)),
                 range(0x40, 0xFD)),
    "cp932": ("cp932", list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)),
              range(0x40, 0xFD)),
    "euc-jp": ("euc_jp", [0x8E] + list(range(0xA1, 0xFF)), range(0xA1, 0xFF)),
    "euc-cn": ("gb2312", range(0xA1, 0xFF), range(0xA1, 0xFF)),
    "gb2312": ("gb2312", range(0xA1, 0xFF), range(0xA1, 0xFF)),
    "cp936": ("gbk", range(0x81, 0xFF), range(0x40, 0xFF)),
    "big5": ("big5", range(0xA1, 0xFA), range(0x40, 0xFF)),
    "cp950": ("cp950", range(0x81, 0xFF), range(0x40, 0xFF)),
    "euc-kr": ("euc_kr", range(0xA1, 0xFF), range(0xA1, 0xFF)),
    "cp949": ("cp949", range(0x81, 0xFF), range(0x41, 0xFF)),
}

# name -> (Python codec, byte prefix): 94x94 sets in their 7-bit form,
# read through the EUC form of a codec (both bytes with the high bit set).
DOUBLE_BYTE = {
    "jis0208": ("euc_jp", b""),
    "jis0212": ("euc_jp", b"\x8f"),
    "gb2312-raw": ("gb2312", b""),
    "ksc5601": ("euc_kr", b""),
}

# Escape-driven encodings: name -> (init sequence, ordered list of
# (table, sequence)); the first table is the one in effect at the start.
ESC = "\\x1b"
ESCAPE = {
    "iso2022-jp": ("", [
        ("ascii", ESC + "(B"),
        ("jis0201", ESC + "(J"),
        ("jis0208", ESC + "$B"),
        ("jis0208", ESC + "$@"),
        ("jis0212", ESC + "$(D"),
    ]),
    "iso2022": ("", [
        ("ascii", ESC + "(B"),
        ("jis0201", ESC + "(J"),
        ("jis0208", ESC + "$B"),
        ("jis0208", ESC + "$@"),
        ("jis0212", ESC + "$(D"),
        ("gb2312-raw", ESC + "$A"),
        ("ksc5601", ESC + "$(C"),
    ]),
    # Korean: one designation up front, then shift-out and shift-in.
    "iso2022-kr": (ESC + "$)C", [
        ("ascii", "\\x0f"),
        ("ksc5601", "\\x0e"),
    ]),
}


def decode_one(codec, raw):
    """The single BMP character `raw` decodes to, or 0."""
    try:
        text = raw.decode(codec)
    except (UnicodeDecodeError, ValueError):
        return 0
    if len(text) != 1 or ord(text) > 0xFFFF:
        return 0
    return ord(text)


def single_byte_table(codec):
    return {0: [decode_one(codec, bytes([b])) for b in range(256)]}


def charmap_table(name):
    """Page 0 from a glibc charmap source (only its one-byte entries)."""
    page = [0] * 256
    pattern = re.compile(r"^<U([0-9A-Fa-f]{4,8})>\s+/x([0-9a-fA-F]{2})\s")
    with gzip.open(os.path.join(CHARMAP_DIR, name + ".gz"), "rt",
                   encoding="latin-1") as f:
        in_map = False
        for line in f:
            if line.startswith("CHARMAP"):
                in_map = True
            elif line.startswith("END CHARMAP"):
                break
            elif in_map:
                m = pattern.match(line)
                if m and int(m.group(1), 16) <= 0xFFFF:
                    page[int(m.group(2), 16)] = int(m.group(1), 16)
    return {0: page}


def multi_byte_table(codec, leads, trails):
    pages = {0: [decode_one(codec, bytes([b])) if b < 0x80 or b not in leads
                 else 0 for b in range(256)]}
    lead_set = set(leads)
    for b in lead_set:
        pages[0][b] = 0
    for lead in sorted(lead_set):
        page = [0] * 256
        for trail in trails:
            page[trail] = decode_one(codec, bytes([lead, trail]))
        if any(page):
            pages[lead] = page
    return pages


def double_byte_table(codec, prefix):
    pages = {}
    for hi in range(0x21, 0x7F):
        page = [0] * 256
        for lo in range(0x21, 0x7F):
            page[lo] = decode_one(codec, prefix + bytes([hi | 0x80, lo | 0x80]))
        if any(page):
            pages[hi] = page
    return pages


def fallback_for(pages, kind):
    """'?' for byte-oriented sets, the full-width question mark for 94x94."""
    wanted = 0xFF1F if kind == "D" else 0x3F
    for hi in sorted(pages):
        for lo, u in enumerate(pages[hi]):
            if u == wanted:
                return hi * 256 + lo if kind == "D" or hi else lo
    return 0x3F


def write_table(directory, name, kind, pages):
    lines = [f"# Encoding file: {name}, "
             + {"S": "single-byte", "D": "double-byte",
                "M": "multi-byte"}[kind], kind,
             f"{fallback_for(pages, kind):04X} 0 {len(pages)}"]
    for hi in sorted(pages):
        lines.append(f"{hi:02X}")
        page = pages[hi]
        for row in range(16):
            lines.append("".join(f"{u:04X}" for u in page[row * 16:row * 16 + 16]))
    write_file(directory, name, lines)


def write_escape(directory, name, init, tables):
    lines = [f"# Encoding file: {name}, escape-driven", "E",
             f"name\t\t{name}", f"init\t\t{init or '{}'}", "final\t\t{}"]
    lines += [f"{table}\t\t{seq}" for table, seq in tables]
    write_file(directory, name, lines)


def write_file(directory, name, lines):
    with open(os.path.join(directory, name + ".enc"), "w", encoding="ascii",
              newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(
        os.path.abspath(__file__))
    for name, codec in SINGLE_BYTE.items():
        write_table(directory, name, "S", single_byte_table(codec))
    for name, (source, codec, upper) in CHARMAP_SINGLE_BYTE.items():
        pages = charmap_table(source)
        pages[0][0x80:] = [0] * 0x80
        for b in upper:
            pages[0][b] = decode_one(codec, bytes([b]))
        write_table(directory, name, "S", pages)
    for name, (codec, leads, trails) in MULTI_BYTE.items():
        write_table(directory, name, "M", multi_byte_table(codec, leads, trails))
    for name, (codec, prefix) in DOUBLE_BYTE.items():
        write_table(directory, name, "D", double_byte_table(codec, prefix))
    for name, source in CHARMAP_EIGHT_BIT.items():
        write_table(directory, name, "S", charmap_table(source))
    for name, (init, tables) in ESCAPE.items():
        write_escape(directory, name, init, tables)


if __name__ == "__main__":
    main()
