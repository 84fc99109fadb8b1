-- Text operations over many short lines: split, join, string map and case.
local function main()
    local x = 3
    local lines = {}
    for i = 0, 799999 do
        x = (25173 * x + 13849) % 65536
        lines[#lines + 1] = string.format("key%d,value%d,Foo%d,tail", i, x, x % 97)
    end
    local total, hits = 0, 0
    for _, line in ipairs(lines) do
        local fields = {}
        for f in string.gmatch(line, "[^,]+") do
            fields[#fields + 1] = f
        end
        local joined = table.concat(fields, ";")
        local mapped = joined:gsub("Foo", "Bar"):gsub(";", "|")
        local upper = mapped:upper()
        total = total + #upper
        if upper:find("BAR1", 1, true) then
            hits = hits + 1
        end
    end
    return string.format("%d %d", total, hits)
end
print(main())
