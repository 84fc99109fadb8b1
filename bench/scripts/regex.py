# Regular expressions over a generated text: a per-line match with
# subexpressions, then substitutions of every match over the whole text.
import re

def gen(n):
    x = 1
    lines = []
    for i in range(n):
        x = (x * 1103 + 12345) % 65536
        kind = (x >> 4) % 4
        if kind == 0:
            lines.append("key%d=%d" % (i, x))
        elif kind == 1:
            lines.append("the quick brown fox is jumping over %d lazy dogs" % x)
        elif kind == 2:
            lines.append("singing and dancing in the rain at %d pm" % x)
        else:
            lines.append("nothing to see here, move along: item %d of 99" % x)
    return "\n".join(lines)

def main():
    text = gen(200000)
    count = 0
    total = 0
    line_re = re.compile(r'^(\w+)=(\d+)$')
    for line in text.split("\n"):
        m = line_re.match(line)
        if m:
            count += 1
            total += int(m.group(2))
    out1, n1 = re.subn(r'[0-9]+', r'<\g<0>>', text)
    out2, n2 = re.subn(r'\b[a-z]+ing\b', r'[\g<0>]', text)
    out3, n3 = re.subn(r'([a-z]+) ([a-z]+)', r'\2-\1', text)
    return " ".join(map(str, (count, total, n1, len(out1), n2, len(out2), n3, len(out3))))

print(main())
