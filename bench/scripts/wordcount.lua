-- Word frequencies: 1200000 words from a vocabulary of 2000, counted in a table.
local function main()
    local x = 7
    local words = {}
    for i = 0, 1199999 do
        x = (25173 * x + 13849) % 65536
        words[#words + 1] = "word" .. (x % 2000)
    end
    local text = table.concat(words, " ")
    local count, distinct = {}, 0
    for w in string.gmatch(text, "[^ ]+") do
        local n = count[w]
        if n then
            count[w] = n + 1
        else
            count[w] = 1
            distinct = distinct + 1
        end
    end
    local best = 0
    for w, n in pairs(count) do
        if n > best then best = n end
    end
    return string.format("%d %d %d %d", distinct, count["word0"], count["word1999"], best)
end
print(main())
