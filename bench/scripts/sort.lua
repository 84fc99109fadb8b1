-- Sorting: 1400000 pseudo-random integers and 700000 short strings.
local function main()
    local x = 1
    local nums = {}
    for i = 0, 1399999 do
        x = (25173 * x + 13849) % 65536
        nums[#nums + 1] = x * 7 + i % 7
    end
    local words = {}
    for i = 0, 699999 do
        x = (25173 * x + 13849) % 65536
        words[#words + 1] = "w" .. x
    end
    table.sort(nums)
    table.sort(words)
    return string.format("%d %d %d %s %s %s", nums[1], nums[100001], nums[#nums],
                         words[1], words[50001], words[#words])
end
print(main())
