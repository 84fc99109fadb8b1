-- Variable access: scalar rotation, array elements and a global counter.
total = 0
local function rotate(n)
    local a, b, c = 1, 2, 3
    local cell = {}
    for i = 0, n - 1 do
        local t = a
        a = b
        b = c
        c = t
        local k = i % 64
        cell[k] = t
        total = total + cell[k]
        total = total - a
    end
    return total % 1000000007 + a * 100 + b * 10 + c
end
print(rotate(13000000))
