# Backtracking search: counts the placements of n queens on an n by n board,
# row by row, with the attacked columns and diagonals kept as bit masks,
# for every board size from 4 to 12, a few times over.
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

def main(reps):
    for r in range(reps):
        result = [place(n, 0, 0, 0, 0) for n in range(4, 13)]
    return " ".join(map(str, result))

print(main(3))
