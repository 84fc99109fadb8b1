# Calls with several arguments: procedures of three, four and six arguments
# called in a loop, each result feeding the next call.
def mix3(a, b, c):
    return (a * 3 + b - c) & 0xFFFF

def mix4(a, b, c, d):
    return (a + b * 2 + c * 3 + d) & 0xFFFF

def mix6(a, b, c, d, e, f):
    return (a ^ b) + (c & d) + (e | f)

def main(n):
    x = 1
    acc = 0
    for i in range(n):
        x = mix3(x, i, 7)
        y = mix4(x, acc, i, 5)
        acc = mix6(x, y, i, acc, 255, n) & 0xFFFFF
    return "%d %d" % (x, acc)

print(main(6000000))
