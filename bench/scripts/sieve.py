# A sieve over an array: the primes below n by the sieve of Eratosthenes,
# run several times over a fresh array of flags.
def sieve(n):
    flag = [1] * n
    i = 2
    while i * i < n:
        if flag[i]:
            for j in range(i * i, n, i):
                flag[j] = 0
        i += 1
    count = 0
    total = 0
    for k in range(2, n):
        if flag[k]:
            count += 1
            total = (total + k) % 1000000
    return count, total

def main(reps, n):
    total = 0
    for r in range(reps):
        count, s = sieve(n - r)
        total += count
    return "%d %d %d" % (total, count, s)

print(main(20, 500000))
