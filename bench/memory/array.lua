-- A table of n elements with keys k0 ... k(n-1), filled by a function.
local function fill(n)
    local a = {}
    local count = 0
    for i = 0, n - 1 do
        a["k" .. i] = i
        count = count + 1
    end
    return count
end
print(fill(tonumber(arg[1])))
