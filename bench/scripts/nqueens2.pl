# Backtracking search over global arrays: counts the placements of n queens
# on an n by n board, one row per level of recursion, with the used columns
# and diagonals kept as flags in global arrays that the recursive procedure
# reads and writes, for every board size from 4 to 10, a few times over.
use strict;
use warnings;

our ($n, @cols, @up, @down);

sub place {
    my ($row) = @_;
    return 1 if $row == $n;
    my $count = 0;
    for (my $c = 0; $c < $n; $c++) {
        my $u = $row + $c;
        my $d = $row - $c + $n;
        next if $cols[$c] || $up[$u] || $down[$d];
        $cols[$c] = 1;
        $up[$u] = 1;
        $down[$d] = 1;
        $count += place($row + 1);
        $cols[$c] = 0;
        $up[$u] = 0;
        $down[$d] = 0;
    }
    return $count;
}
sub main {
    my ($reps) = @_;
    my @result;
    for (my $r = 0; $r < $reps; $r++) {
        @result = ();
        for ($n = 4; $n <= 10; $n++) {
            for (my $i = 0; $i <= 2 * $n; $i++) {
                $cols[$i] = 0;
                $up[$i] = 0;
                $down[$i] = 0;
            }
            push @result, place(0);
        }
    }
    return join " ", @result;
}
print main(8), "\n";
