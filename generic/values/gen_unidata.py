#!/usr/bin/env python3
"""Generates jixUniData.cpp, the compiled-in character category and case tables.

Usage: gen_unidata.py UnicodeData.txt [output.cpp]

Reads the Unicode 2.1 character database and writes three tables:

  jixUniPageMap   2048 bytes, indexed by code point >> 5: a page number.
  jixUniGroupMap  indexed by (page << 5) | (code point & 0x1F): a group number.
  jixUniGroups    one 32-bit word per group: category in bits 0-4, case kind
                  in bits 5-7, signed case delta in bits 22-31.

Case kinds: 0x40 lowercase is c + delta; 0x80 uppercase is c - delta; 0x20
marks the two-way title-case pairs (title c + 1 without 0x80, c - 1 with it).
A kind of 0x80 alone has its titlecase equal to its uppercase; any other kind
has itself as titlecase. The script checks that every mapping of the database
comes back out of the encoded tables and stops on anything it cannot encode,
except for mappings whose delta does not fit in ten bits, which are left out
and listed in the output's header.

The output depends only on the input file: pages and groups are numbered in
order of first appearance, with group 0 the unassigned group.
"""

import sys

CATEGORIES = [
    "Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Me", "Mc", "Nd", "Nl", "No",
    "Zs", "Zl", "Zp", "Cc", "Cf", "Co", "Cs", "Pc", "Pd", "Ps", "Pe", "Pi",
    "Pf", "Po", "Sm", "Sc", "Sk", "So",
]
CATEGORY_NUMBER = {name: i for i, name in enumerate(CATEGORIES)}

NUM_CODES = 0x10000
PAGE_SHIFT = 5
PAGE_SIZE = 1 << PAGE_SHIFT

TITLE_PAIR = 0x20
HAS_LOWER = 0x40
HAS_UPPER = 0x80

DELTA_SHIFT = 22
DELTA_MIN = -(1 << 9)
DELTA_MAX = (1 << 9) - 1


def parse_code(field):
    return int(field, 16) if field else None


def read_database(path):
    """Returns per-code-point lists: category number, upper, lower, title."""
    category = [0] * NUM_CODES
    upper = [None] * NUM_CODES
    lower = [None] * NUM_CODES
    title = [None] * NUM_CODES
    range_start = None
    with open(path, encoding="ascii") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line:
                continue
            fields = line.split(";")
            if len(fields) != 15:
                sys.exit("%s:%d: expected 15 fields" % (path, lineno))
            code = int(fields[0], 16)
            name = fields[1]
            if fields[2] not in CATEGORY_NUMBER:
                sys.exit("%s:%d: unknown category %s" % (path, lineno, fields[2]))
            cat = CATEGORY_NUMBER[fields[2]]
            if code >= NUM_CODES:
                sys.exit("%s:%d: code point above U+FFFF" % (path, lineno))
            # Large blocks are given as a pair of lines, <..., First> and
            # <..., Last>, that stand for every code point in between.
            if name.endswith(", First>"):
                range_start = (code, cat)
                continue
            if name.endswith(", Last>"):
                if range_start is None or range_start[1] != cat:
                    sys.exit("%s:%d: unmatched range end" % (path, lineno))
                for c in range(range_start[0], code + 1):
                    category[c] = cat
                range_start = None
                continue
            category[code] = cat
            upper[code] = parse_code(fields[12])
            lower[code] = parse_code(fields[13])
            title[code] = parse_code(fields[14])
    if range_start is not None:
        sys.exit("%s: range without its end" % path)
    return category, upper, lower, title


def default_title(c, cat, up):
    """The titlecase an empty titlecase field stands for."""
    if cat == CATEGORY_NUMBER["Lt"] or up is None:
        return c
    return up


def encode_case(c, cat, up, lo, ti, dropped):
    """Returns (kind, delta) for one code point."""
    # A mapping to the character itself is no mapping.
    if up == c:
        up = None
    if lo == c:
        lo = None
    delta_lower = lo - c if lo is not None else None
    delta_upper = c - up if up is not None else None
    for which, delta in (("upper", delta_upper), ("lower", delta_lower)):
        if delta is not None and not DELTA_MIN <= delta <= DELTA_MAX:
            dropped.append((c, which, up if which == "upper" else lo))
            if which == "upper":
                up = delta_upper = None
            else:
                lo = delta_lower = None
    if delta_upper is not None and delta_lower is not None and delta_upper != delta_lower:
        sys.exit("U+%04X: upper and lower deltas differ" % c)
    delta = delta_lower if delta_lower is not None else (delta_upper or 0)
    kind = (HAS_LOWER if lo is not None else 0) | (HAS_UPPER if up is not None else 0)

    natural_title = up if kind == HAS_UPPER else c
    wanted_title = ti if ti is not None else default_title(c, cat, up)
    if wanted_title != natural_title:
        if up is None and wanted_title == c + 1:
            kind |= TITLE_PAIR
        elif up is not None and wanted_title == c - 1:
            kind |= TITLE_PAIR
        else:
            sys.exit("U+%04X: titlecase U+%04X cannot be encoded" % (c, wanted_title))
    return kind, delta


def decode_word(c, word):
    """Mirrors the runtime's reading of a group word: (cat, upper, lower, title)."""
    cat = word & 0x1F
    kind = word & 0xE0
    delta = word >> DELTA_SHIFT
    if delta >= 1 << 9:
        delta -= 1 << 10
    lo = (c + delta) & 0xFFFF if kind & HAS_LOWER else c
    up = (c - delta) & 0xFFFF if kind & HAS_UPPER else c
    if kind & TITLE_PAIR:
        ti = c - 1 if kind & HAS_UPPER else c + 1
    elif kind == HAS_UPPER:
        ti = up
    else:
        ti = c
    return cat, up, lo, ti


def build_tables(category, upper, lower, title):
    dropped = []
    words = [0] * NUM_CODES
    for c in range(NUM_CODES):
        kind, delta = encode_case(c, category[c], upper[c], lower[c], title[c], dropped)
        words[c] = category[c] | kind | ((delta & 0x3FF) << DELTA_SHIFT)

    # Read every code point back the way the runtime does.
    dropped_set = {(c, which) for c, which, _ in dropped}
    for c in range(NUM_CODES):
        want_up = upper[c] if (c, "upper") not in dropped_set else None
        want_lo = lower[c] if (c, "lower") not in dropped_set else None
        want_ti = title[c]
        if want_ti is None:
            want_ti = default_title(c, category[c], want_up)
        want = (category[c], want_up if want_up is not None else c,
                want_lo if want_lo is not None else c, want_ti)
        if decode_word(c, words[c]) != want:
            sys.exit("U+%04X: tables do not reproduce the database" % c)

    groups = [0]
    group_number = {0: 0}
    pages = []
    page_number = {}
    page_map = []
    for base in range(0, NUM_CODES, PAGE_SIZE):
        page = []
        for c in range(base, base + PAGE_SIZE):
            w = words[c]
            if w not in group_number:
                group_number[w] = len(groups)
                groups.append(w)
            page.append(group_number[w])
        page = tuple(page)
        if page not in page_number:
            page_number[page] = len(pages)
            pages.append(page)
        page_map.append(page_number[page])

    if len(pages) > 256:
        sys.exit("more than 256 distinct pages")
    if len(groups) > 256:
        sys.exit("more than 256 distinct groups")
    return page_map, pages, groups, dropped


def format_rows(values, per_line, fmt):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(fmt % v for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def write_output(out, page_map, pages, groups, dropped):
    group_map = [g for page in pages for g in page]
    out.write("/*\n")
    out.write(" * jixUniData.cpp --\n")
    out.write(" *\n")
    out.write(" *\tGENERATED by generic/values/gen_unidata.py from the Unicode 2.1.8\n")
    out.write(" *\tUnicodeData.txt; do not edit, run the script again instead.\n")
    out.write(" *\n")
    out.write(" *\tCharacter category and case tables read by jixUtf.cpp: %d pages of\n" % len(pages))
    out.write(" *\t32 code points, %d distinct groups.\n" % len(groups))
    if dropped:
        out.write(" *\n")
        out.write(" *\tCase mappings whose delta does not fit in ten bits are left out:\n")
        for c, which, target in dropped:
            out.write(" *\tU+%04X %s U+%04X\n" % (c, which, target))
    out.write(" */\n\n")
    out.write('#include "jixUniData.h"\n\n')
    out.write("const unsigned char jixUniPageMap[JIX_UNI_PAGE_MAP_SIZE] = {\n")
    out.write(format_rows(page_map, 16, "%d") + "\n};\n\n")
    out.write("const unsigned char jixUniGroupMap[%d] = {\n" % len(group_map))
    out.write(format_rows(group_map, 16, "%d") + "\n};\n\n")
    out.write("const uint32_t jixUniGroups[%d] = {\n" % len(groups))
    out.write(format_rows(groups, 6, "0x%08X") + "\n};\n")


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit("usage: gen_unidata.py UnicodeData.txt [output.cpp]")
    tables = build_tables(*read_database(argv[1]))
    if len(argv) == 3:
        with open(argv[2], "w", encoding="ascii", newline="\n") as out:
            write_output(out, *tables)
    else:
        write_output(sys.stdout, *tables)


if __name__ == "__main__":
    main(sys.argv)
