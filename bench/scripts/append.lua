-- Building a large string by appending: many short pieces appended to one
-- string, then its length and a few sampled ranges. Appending with ".."
-- copies the whole string every time, so pieces go to a buffer that is
-- concatenated once, the usual way to grow a string here.
local function build(n)
    local x = 5
    local buf, k = {}, 0
    for i = 0, n - 1 do
        x = (25173 * x + 13849) % 65536
        k = k + 1
        buf[k] = "item" .. x .. ","
        if x % 16 == 0 then
            k = k + 1
            buf[k] = "\n"
        end
    end
    return table.concat(buf)
end
local function main(n)
    local s = build(n)
    local len = #s
    local mid = len // 2
    return len .. " " .. s:sub(1, 12) .. " " .. s:sub(mid + 1, mid + 12) .. " " .. s:sub(len - 11, len)
end
print(main(6000000))
