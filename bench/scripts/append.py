# Building a large string by appending: many short pieces appended to one
# string, then its length and a few sampled ranges.
def build(n):
    x = 5
    s = ""
    for i in range(n):
        x = (25173 * x + 13849) % 65536
        s += "item" + str(x) + ","
        if x % 16 == 0:
            s += "\n"
    return s

def main(n):
    s = build(n)
    length = len(s)
    mid = length // 2
    return "%d %s %s %s" % (length, s[0:12], s[mid:mid + 12], s[length - 12:])

print(main(6000000))
