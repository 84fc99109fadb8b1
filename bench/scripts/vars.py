# Variable access: scalar rotation, array elements and a global counter.
total = 0

def rotate(n):
    global total
    a, b, c = 1, 2, 3
    cell = {}
    for i in range(n):
        t = a
        a = b
        b = c
        c = t
        k = i % 64
        cell[k] = t
        total += cell[k]
        total -= a
    return total % 1000000007 + a * 100 + b * 10 + c

print(rotate(13000000))
