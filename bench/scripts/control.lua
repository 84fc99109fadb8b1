-- Control flow: switch, if/elseif chains, foreach with break and continue.
local function classify(n)
    local m = n % 5
    if m == 0 then return "zero"
    elseif m == 1 or m == 2 then return "low"
    elseif m == 3 then return "mid"
    else return "high" end
end
local function main()
    local counts = {zero = 0, low = 0, mid = 0, high = 0}
    local acc = 0
    local digits = {1, 2, 3, 4, 5, 6, 7, 8}
    for i = 0, 2999999 do
        local c = classify(i)
        counts[c] = counts[c] + 1
        for _, d in ipairs(digits) do
            if d == 7 then
                break
            elseif (i + d) % 3 ~= 0 then
                acc = acc + d
            end
        end
        local j = 0
        while true do
            j = j + 1
            if j >= i % 4 then break end
        end
        acc = acc + j
    end
    return string.format("%d %d %d %d %d", counts.zero, counts.low, counts.mid, counts.high, acc)
end
print(main())
