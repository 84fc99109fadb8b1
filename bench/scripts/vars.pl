# Variable access: scalar rotation, array elements and a global counter.
use strict;
use warnings;

our $total = 0;

sub rotate {
    my ($n) = @_;
    my ($a, $b, $c) = (1, 2, 3);
    my %cell;
    for (my $i = 0; $i < $n; $i++) {
        my $t = $a;
        $a = $b;
        $b = $c;
        $c = $t;
        my $k = $i % 64;
        $cell{$k} = $t;
        $total += $cell{$k};
        $total -= $a;
    }
    return $total % 1000000007 + $a * 100 + $b * 10 + $c;
}
print rotate(13000000), "\n";
