# An integer loop over local variables: nested counting loops.
def loops(n):
    count = 0
    odd = 0
    i = 0
    while i < n:
        j = 0
        while j < 100:
            count += 1
            j += 1
        odd += i & 1
        i += 1
    return count + odd

print(loops(750000))
