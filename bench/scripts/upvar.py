# Element updates through upvar: a procedure reaches its caller's array by
# name and updates its elements in a loop (counts, sums and a running
# maximum, integer keys), called over and over from another procedure.
def tally(hist, n, seed):
    x = seed
    for i in range(n):
        x = (x * 1103515245 + 12345) & 0x7fffffff
        k = x % 97
        hist[k] += 1
        hist[k + 100] = hist[k + 100] + i % 7
        if x > hist["max"]:
            hist["max"] = x
    return x

def main(rounds):
    h = {}
    for k in range(97):
        h[k] = 0
        h[k + 100] = 0
    h["max"] = 0
    seed = 1
    for r in range(rounds):
        seed = tally(h, 10000, seed)
    total = 0
    for k in range(97):
        total = (total * 31 + h[k] + h[k + 100]) % 65521
    return "%d %d %d" % (total, h["max"], seed)

print(main(300))
