# Sorting: 1400000 pseudo-random integers and 700000 short strings.
def main():
    x = 1
    nums = []
    for i in range(1400000):
        x = (25173 * x + 13849) % 65536
        nums.append(x * 7 + i % 7)
    words = []
    for i in range(700000):
        x = (25173 * x + 13849) % 65536
        words.append("w%d" % x)
    s = sorted(nums)
    t = sorted(words)
    return "%d %d %d %s %s %s" % (s[0], s[100000], s[-1], t[0], t[50000], t[-1])

print(main())
