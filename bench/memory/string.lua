-- A sequence of n distinct short strings s0 ... s(n-1), built by a function.
local function fill(n)
    local l = {}
    for i = 0, n - 1 do
        l[#l + 1] = "s" .. i
    end
    return #l
end
print(fill(tonumber(arg[1])))
