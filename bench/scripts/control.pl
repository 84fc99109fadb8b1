# Control flow: switch, if/elseif chains, foreach with break and continue.
use strict;
use warnings;
sub classify {
    my $m = $_[0] % 5;
    return "zero" if $m == 0;
    return "low" if $m == 1 || $m == 2;
    return "mid" if $m == 3;
    return "high";
}
sub main {
    my %counts = (zero => 0, low => 0, mid => 0, high => 0);
    my $acc = 0;
    for my $i (0 .. 2999999) {
        $counts{classify($i)}++;
        for my $d (1 .. 8) {
            if ($d == 7) {
                last;
            } elsif (($i + $d) % 3 == 0) {
                next;
            }
            $acc += $d;
        }
        my $j = 0;
        while (1) {
            $j++;
            last if $j >= $i % 4;
        }
        $acc += $j;
    }
    return "$counts{zero} $counts{low} $counts{mid} $counts{high} $acc";
}
print main(), "\n";
