# Expression arithmetic: a linear congruential sequence with mixed operators.
use strict;
use warnings;

sub arith {
    my ($n) = @_;
    my $x = 1;
    my $acc = 0;
    for (my $i = 0; $i < $n; $i++) {
        $x = ($x * 1103 + 12345) % 65536;
        $acc = ($acc + int($x / 7) - ($x % 13) * 3 + ($i << 1)) & 0xFFFFFF;
        if ($x > 30000 && $acc != 0) {
            $acc = $acc ^ ($x >> 2);
        }
    }
    return $acc + $x;
}
print arith(18000000), "\n";
