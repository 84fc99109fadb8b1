# Recursive procedure calls: the Fibonacci number of 36 by the naive recursion.
def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)

print(fib(36))
