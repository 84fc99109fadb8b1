-- Regular expressions over a generated text: a per-line match with
-- subexpressions, then substitutions of every match over the whole text.
local function gen(n)
    local x = 1
    local lines = {}
    for i = 0, n - 1 do
        x = (x * 1103 + 12345) % 65536
        local kind = (x >> 4) % 4
        if kind == 0 then
            lines[#lines + 1] = "key" .. i .. "=" .. x
        elseif kind == 1 then
            lines[#lines + 1] = "the quick brown fox is jumping over " .. x .. " lazy dogs"
        elseif kind == 2 then
            lines[#lines + 1] = "singing and dancing in the rain at " .. x .. " pm"
        else
            lines[#lines + 1] = "nothing to see here, move along: item " .. x .. " of 99"
        end
    end
    return table.concat(lines, "\n")
end
local function main()
    local text = gen(200000)
    local count, sum = 0, 0
    for line in (text .. "\n"):gmatch("(.-)\n") do
        local key, value = line:match("^(%w+)=(%d+)$")
        if key then
            count = count + 1
            sum = sum + tonumber(value)
        end
    end
    local out1, n1 = text:gsub("%d+", "<%0>")
    local out2, n2 = text:gsub("%f[%w][a-z]+ing%f[%W]", "[%0]")
    local out3, n3 = text:gsub("(%l+) (%l+)", "%2-%1")
    return table.concat({count, sum, n1, #out1, n2, #out2, n3, #out3}, " ")
end
print(main())
