-- Backtracking search over global arrays: counts the placements of n queens
-- on an n by n board, one row per level of recursion, with the used columns
-- and diagonals kept as flags in global arrays that the recursive procedure
-- reads and writes, for every board size from 4 to 10, a few times over.
n, cols, up, down = 0, {}, {}, {}
function place(row)
    if row == n then
        return 1
    end
    local count = 0
    for c = 0, n - 1 do
        local u = row + c
        local d = row - c + n
        if cols[c] == 0 and up[u] == 0 and down[d] == 0 then
            cols[c] = 1
            up[u] = 1
            down[d] = 1
            count = count + place(row + 1)
            cols[c] = 0
            up[u] = 0
            down[d] = 0
        end
    end
    return count
end
function main(reps)
    local result
    for r = 1, reps do
        result = {}
        for size = 4, 10 do
            n = size
            for i = 0, 2 * n do
                cols[i] = 0
                up[i] = 0
                down[i] = 0
            end
            result[#result + 1] = place(0)
        end
    end
    return table.concat(result, " ")
end
print(main(8))
