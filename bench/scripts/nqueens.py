# Backtracking search: counts the placements of n queens on an n by n board,
# row by row, with the attacked columns and diagonals kept as bit masks.
def place(n, row, cols, left, right):
    if row == n:
        return 1
    count = 0
    for c in range(n):
        bit = 1 << c
        if ((cols | left | right) & bit) == 0:
            count += place(n, row + 1, cols | bit,
                           ((left | bit) << 1) & ((1 << n) - 1), (right | bit) >> 1)
    return count

def main():
    return " ".join(str(place(n, 0, 0, 0, 0)) for n in range(4, 13))

print(main())
