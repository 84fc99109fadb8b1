# Recursive procedure calls: the Fibonacci number of 36 by the naive recursion.
use strict;
use warnings;

sub fib {
    my ($n) = @_;
    return $n if $n < 2;
    return fib($n - 1) + fib($n - 2);
}
print fib(36), "\n";
