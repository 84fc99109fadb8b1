# A list of n distinct short strings s0 ... s(n-1), built by a function.
import sys

def fill(n):
    l = []
    for i in range(n):
        l.append("s%d" % i)
    return len(l)

print(fill(int(sys.argv[1])))
