-- A sequence of n integers, built by a function.
local function fill(n)
    local l = {}
    for i = 0, n - 1 do
        l[#l + 1] = i
    end
    return #l
end
print(fill(tonumber(arg[1])))
