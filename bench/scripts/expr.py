# Expression arithmetic: a linear congruential sequence with mixed operators.
def arith(n):
    x = 1
    acc = 0
    for i in range(n):
        x = (x * 1103 + 12345) % 65536
        acc = (acc + x // 7 - (x % 13) * 3 + (i << 1)) & 0xFFFFFF
        if x > 30000 and acc != 0:
            acc = acc ^ (x >> 2)
    return acc + x

print(arith(18000000))
