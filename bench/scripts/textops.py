# Text operations over many short lines: split, join, string map and case.
def main():
    x = 3
    lines = []
    for i in range(800000):
        x = (25173 * x + 13849) % 65536
        lines.append("key%d,value%d,Foo%d,tail" % (i, x, x % 97))
    total = 0
    hits = 0
    for line in lines:
        fields = line.split(",")
        joined = ";".join(fields)
        mapped = joined.replace("Foo", "Bar").replace(";", "|")
        upper = mapped.upper()
        total += len(upper)
        if upper.find("BAR1") >= 0:
            hits += 1
    return "%d %d" % (total, hits)

print(main())
