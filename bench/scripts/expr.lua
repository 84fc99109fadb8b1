-- Expression arithmetic: a linear congruential sequence with mixed operators.
local function arith(n)
    local x = 1
    local acc = 0
    for i = 0, n - 1 do
        x = (x * 1103 + 12345) % 65536
        acc = (acc + x // 7 - (x % 13) * 3 + (i << 1)) & 0xFFFFFF
        if x > 30000 and acc ~= 0 then
            acc = acc ~ (x >> 2)
        end
    end
    return acc + x
end
print(arith(18000000))
