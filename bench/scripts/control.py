# Control flow: switch, if/elseif chains, foreach with break and continue.
def classify(n):
    m = n % 5
    if m == 0:
        return "zero"
    elif m == 1 or m == 2:
        return "low"
    elif m == 3:
        return "mid"
    else:
        return "high"

def main():
    counts = {"zero": 0, "low": 0, "mid": 0, "high": 0}
    acc = 0
    for i in range(3000000):
        counts[classify(i)] += 1
        for d in (1, 2, 3, 4, 5, 6, 7, 8):
            if d == 7:
                break
            elif (i + d) % 3 == 0:
                continue
            acc += d
        j = 0
        while True:
            j += 1
            if j >= i % 4:
                break
        acc += j
    return "%d %d %d %d %d" % (counts["zero"], counts["low"], counts["mid"], counts["high"], acc)

print(main())
