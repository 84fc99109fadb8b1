-- Reading a large file (named by the first argument) line by line and then
-- in blocks of 64 KB, a few times over: lines, characters, lines holding
-- a word, bytes, blocks.
local function lines(path)
    local count, chars, hits = 0, 0, 0
    for line in io.lines(path) do
        count = count + 1
        chars = chars + #line
        if line:find("jab", 1, true) then
            hits = hits + 1
        end
    end
    return count .. " " .. chars .. " " .. hits
end
local function blocks(path)
    local f = assert(io.open(path, "rb"))
    local bytes, count = 0, 0
    while true do
        local block = f:read(65536)
        if block == nil then
            break
        end
        count = count + 1
        bytes = bytes + #block
    end
    f:close()
    return bytes .. " " .. count
end
local function main(path, reps)
    local result
    for r = 1, reps do
        result = lines(path) .. " " .. blocks(path)
    end
    return result
end
print(main(arg[1], 3))
