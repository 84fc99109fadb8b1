-- Element updates through upvar: a procedure reaches its caller's array by
-- name and updates its elements in a loop (counts, sums and a running
-- maximum, integer keys), called over and over from another procedure.
local function tally(hist, n, seed)
    local x = seed
    for i = 0, n - 1 do
        x = (x * 1103515245 + 12345) & 0x7fffffff
        local k = x % 97
        hist[k] = hist[k] + 1
        hist[k + 100] = hist[k + 100] + i % 7
        if x > hist.max then
            hist.max = x
        end
    end
    return x
end
local function main(rounds)
    local h = {}
    for k = 0, 96 do
        h[k] = 0
        h[k + 100] = 0
    end
    h.max = 0
    local seed = 1
    for r = 1, rounds do
        seed = tally(h, 10000, seed)
    end
    local sum = 0
    for k = 0, 96 do
        sum = (sum * 31 + h[k] + h[k + 100]) % 65521
    end
    return sum .. " " .. h.max .. " " .. seed
end
print(main(300))
