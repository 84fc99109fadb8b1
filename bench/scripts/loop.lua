-- An integer loop over local variables: nested counting loops.
local function loops(n)
    local count = 0
    local odd = 0
    for i = 0, n - 1 do
        local j = 0
        while j < 100 do
            count = count + 1
            j = j + 1
        end
        odd = odd + (i & 1)
    end
    return count + odd
end
print(loops(750000))
