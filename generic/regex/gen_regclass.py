#!/usr/bin/env python3
"""Generates jixRegexClasses.cpp, the letter, case, punctuation and visible
character classes of the regular-expression engine.

Usage: gen_regclass.py UnicodeData.txt [output.cpp]

Each class is written as a sorted array of inclusive code-point ranges over
the 16-bit code space, maximal runs only:

  alpha  letters (Lu, Ll, Lt, Lm, Lo)
  lower  lower-case letters (Ll)
  upper  upper-case letters (Lu)
  punct  punctuation (Pc, Pd, Ps, Pe, Pi, Pf, Po)
  graph  visible characters: every assigned character that is not a control,
         format, separator, surrogate or private-use character; in addition
         U+00A0 belongs to it and U+0120 does not, as the engine's class has
         always had them (its ranges begin 33-126, 160-287, 289-501)

The smaller classes (digit, space, cntrl, ...) are fixed lists in the engine's
parser. The output depends only on the input file.
"""

import sys

GRAPH_EXCLUDED = {"Cc", "Cf", "Cn", "Zs", "Zl", "Zp", "Cs", "Co"}
GRAPH_ADDED = {0x00A0}
GRAPH_REMOVED = {0x0120}


def read_categories(path):
    cats = {}
    first = None
    with open(path, encoding="ascii") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            code = int(fields[0], 16)
            if code > 0xFFFF:
                continue
            name, cat = fields[1], fields[2]
            if name.endswith("First>"):
                first = code
                continue
            if name.endswith("Last>"):
                for c in range(first, code + 1):
                    cats[c] = cat
                first = None
                continue
            cats[code] = cat
    return cats


def runs(pred):
    out = []
    c = 0
    while c <= 0xFFFF:
        if pred(c):
            start = c
            while c + 1 <= 0xFFFF and pred(c + 1):
                c += 1
            out.append((start, c))
        c += 1
    return out


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    cats = read_categories(sys.argv[1])
    cat = lambda c: cats.get(c, "Cn")

    def graph(c):
        if c in GRAPH_ADDED:
            return True
        if c in GRAPH_REMOVED:
            return False
        return cat(c) not in GRAPH_EXCLUDED

    classes = [
        ("alpha", lambda c: cat(c) in ("Lu", "Ll", "Lt", "Lm", "Lo")),
        ("lower", lambda c: cat(c) == "Ll"),
        ("upper", lambda c: cat(c) == "Lu"),
        ("punct", lambda c: cat(c).startswith("P")),
        ("graph", graph),
    ]
    lines = [
        "/*",
        " * jixRegexClasses.cpp --",
        " *",
        " *\tThe letter, case, punctuation and visible-character classes of the",
        " *\tregular-expression engine, as sorted ranges of code points. Generated",
        " *\tby gen_regclass.py from the Unicode 2.1 character database; do not edit.",
        " */",
        "",
        '#include "regex/jixRegexInt.h"',
        "",
        "namespace jixre {",
        "",
    ]
    for name, pred in classes:
        rs = runs(pred)
        lines.append("static const GenRange %sRanges[] = {" % name)
        row = []
        for a, b in rs:
            row.append("{0x%04X, 0x%04X}," % (a, b))
            if len(row) == 4:
                lines.append("    " + " ".join(row))
                row = []
        if row:
            lines.append("    " + " ".join(row))
        lines.append("};")
        lines.append("")
    lines.append("const ClassTable generatedClasses[] = {")
    for name, _ in classes:
        lines.append(
            "    {%sRanges, (int)(sizeof(%sRanges) / sizeof(%sRanges[0]))},"
            % (name, name, name)
        )
    lines.append("};")
    lines.append("")
    lines.append("} // namespace jixre")
    text = "\n".join(lines) + "\n"
    if len(sys.argv) == 3:
        with open(sys.argv[2], "w", encoding="ascii") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
