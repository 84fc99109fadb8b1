# Backtracking search over global arrays: counts the placements of n queens
# on an n by n board, one row per level of recursion, with the used columns
# and diagonals kept as flags in global arrays that the recursive procedure
# reads and writes, for every board size from 4 to 10, a few times over.
n = 0
cols = []
up = []
down = []

def place(row):
    if row == n:
        return 1
    count = 0
    for c in range(n):
        u = row + c
        d = row - c + n
        if cols[c] or up[u] or down[d]:
            continue
        cols[c] = 1
        up[u] = 1
        down[d] = 1
        count += place(row + 1)
        cols[c] = 0
        up[u] = 0
        down[d] = 0
    return count

def main(reps):
    global n, cols, up, down
    result = []
    for r in range(reps):
        result = []
        for size in range(4, 11):
            n = size
            cols = [0] * (2 * n + 1)
            up = [0] * (2 * n + 1)
            down = [0] * (2 * n + 1)
            result.append(place(0))
    return " ".join(str(x) for x in result)

print(main(8))
