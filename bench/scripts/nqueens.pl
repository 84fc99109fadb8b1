# Backtracking search: counts the placements of n queens on an n by n board,
# row by row, with the attacked columns and diagonals kept as bit masks,
# for every board size from 4 to 12, a few times over.
use strict;
use warnings;

sub place {
    my ($n, $row, $cols, $left, $right) = @_;
    return 1 if $row == $n;
    my $count = 0;
    for (my $c = 0; $c < $n; $c++) {
        my $bit = 1 << $c;
        if ((($cols | $left | $right) & $bit) == 0) {
            $count += place($n, $row + 1, $cols | $bit,
                (($left | $bit) << 1) & ((1 << $n) - 1), ($right | $bit) >> 1);
        }
    }
    return $count;
}
sub main {
    my ($reps) = @_;
    my @result;
    for (my $r = 0; $r < $reps; $r++) {
        @result = ();
        for (my $n = 4; $n <= 12; $n++) {
            push @result, place($n, 0, 0, 0, 0);
        }
    }
    return join " ", @result;
}
print main(3), "\n";
