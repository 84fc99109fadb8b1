-- A sieve over an array: the primes below n by the sieve of Eratosthenes,
-- run several times over a fresh array of flags.
local function sieve(n)
    local flag = {}
    for i = 2, n - 1 do
        flag[i] = 1
    end
    local i = 2
    while i * i < n do
        if flag[i] == 1 then
            for j = i * i, n - 1, i do
                flag[j] = 0
            end
        end
        i = i + 1
    end
    local count, sum = 0, 0
    for k = 2, n - 1 do
        if flag[k] == 1 then
            count = count + 1
            sum = (sum + k) % 1000000
        end
    end
    return count, sum
end
local function main(reps, n)
    local total, count, sum = 0, 0, 0
    for r = 0, reps - 1 do
        count, sum = sieve(n - r)
        total = total + count
    end
    return total .. " " .. count .. " " .. sum
end
print(main(20, 500000))
