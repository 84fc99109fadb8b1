-- Calls with several arguments: procedures of three, four and six arguments
-- called in a loop, each result feeding the next call.
local function mix3(a, b, c)
    return (a * 3 + b - c) & 0xFFFF
end
local function mix4(a, b, c, d)
    return (a + b * 2 + c * 3 + d) & 0xFFFF
end
local function mix6(a, b, c, d, e, f)
    return (a ~ b) + (c & d) + (e | f)
end
local function main(n)
    local x, acc = 1, 0
    for i = 0, n - 1 do
        x = mix3(x, i, 7)
        local y = mix4(x, acc, i, 5)
        acc = mix6(x, y, i, acc, 255, n) & 0xFFFFF
    end
    return x .. " " .. acc
end
print(main(6000000))
