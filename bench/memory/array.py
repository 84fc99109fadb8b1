# A dict of n elements with keys k0 ... k(n-1), filled by a function.
import sys

def fill(n):
    a = {}
    for i in range(n):
        a["k%d" % i] = i
    return len(a)

print(fill(int(sys.argv[1])))
