-- Backtracking search: counts the placements of n queens on an n by n board,
-- row by row, with the attacked columns and diagonals kept as bit masks,
-- for every board size from 4 to 12, a few times over.
local function place(n, row, cols, left, right)
    if row == n then
        return 1
    end
    local count = 0
    for c = 0, n - 1 do
        local bit = 1 << c
        if ((cols | left | right) & bit) == 0 then
            count = count + place(n, row + 1, cols | bit,
                ((left | bit) << 1) & ((1 << n) - 1), (right | bit) >> 1)
        end
    end
    return count
end
local function main(reps)
    local result
    for r = 1, reps do
        result = {}
        for n = 4, 12 do
            result[#result + 1] = place(n, 0, 0, 0, 0)
        end
    end
    return table.concat(result, " ")
end
print(main(3))
