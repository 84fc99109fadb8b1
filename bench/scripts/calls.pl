# Calls with several arguments: procedures of three, four and six arguments
# called in a loop, each result feeding the next call.
use strict;
use warnings;

sub mix3 {
    my ($a, $b, $c) = @_;
    return ($a * 3 + $b - $c) & 0xFFFF;
}
sub mix4 {
    my ($a, $b, $c, $d) = @_;
    return ($a + $b * 2 + $c * 3 + $d) & 0xFFFF;
}
sub mix6 {
    my ($a, $b, $c, $d, $e, $f) = @_;
    return ($a ^ $b) + ($c & $d) + ($e | $f);
}
sub main {
    my ($n) = @_;
    my ($x, $acc) = (1, 0);
    for (my $i = 0; $i < $n; $i++) {
        $x = mix3($x, $i, 7);
        my $y = mix4($x, $acc, $i, 5);
        $acc = mix6($x, $y, $i, $acc, 255, $n) & 0xFFFFF;
    }
    return "$x $acc";
}
print main(6000000), "\n";
