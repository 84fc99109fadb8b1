# Reading a large file (named by the first argument) line by line and then
# in blocks of 64 KB, a few times over: lines, characters, lines holding
# a word, bytes, blocks.
import sys

def lines(path):
    count = chars = hits = 0
    with open(path, "r", newline="\n") as f:
        for line in f:
            line = line.rstrip("\n")
            count += 1
            chars += len(line)
            if "jab" in line:
                hits += 1
    return "%d %d %d" % (count, chars, hits)

def blocks(path):
    total = count = 0
    with open(path, "rb") as f:
        while True:
            block = f.read(65536)
            if not block:
                break
            count += 1
            total += len(block)
    return "%d %d" % (total, count)

def main(path, reps):
    for r in range(reps):
        result = lines(path) + " " + blocks(path)
    return result

print(main(sys.argv[1], 3))
