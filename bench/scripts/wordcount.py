# Word frequencies: 1200000 words from a vocabulary of 2000, counted in a dict.
def main():
    x = 7
    words = []
    for i in range(1200000):
        x = (25173 * x + 13849) % 65536
        words.append("word%d" % (x % 2000))
    text = " ".join(words)
    count = {}
    for w in text.split(" "):
        if w in count:
            count[w] += 1
        else:
            count[w] = 1
    best = 0
    for w, n in count.items():
        if n > best:
            best = n
    return "%d %d %d %d" % (len(count), count["word0"], count["word1999"], best)

print(main())
