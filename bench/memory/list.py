# A list of n integers, built by a function.
import sys

def fill(n):
    l = []
    for i in range(n):
        l.append(i)
    return len(l)

print(fill(int(sys.argv[1])))
