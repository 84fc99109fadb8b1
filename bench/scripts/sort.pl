# Sorting: 1400000 pseudo-random integers and 700000 short strings.
use strict;
use warnings;
sub main {
    my $x = 1;
    my @nums;
    for my $i (0 .. 1399999) {
        $x = (25173 * $x + 13849) % 65536;
        push @nums, $x * 7 + $i % 7;
    }
    my @words;
    for my $i (0 .. 699999) {
        $x = (25173 * $x + 13849) % 65536;
        push @words, "w$x";
    }
    my @s = sort { $a <=> $b } @nums;
    my @t = sort @words;
    return "$s[0] $s[100000] $s[-1] $t[0] $t[50000] $t[-1]";
}
print main(), "\n";
