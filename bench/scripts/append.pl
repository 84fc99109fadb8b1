# Building a large string by appending: many short pieces appended to one
# string, then its length and a few sampled ranges.
use strict;
use warnings;

sub build {
    my ($n) = @_;
    my $x = 5;
    my $s = "";
    for (my $i = 0; $i < $n; $i++) {
        $x = (25173 * $x + 13849) % 65536;
        $s .= "item" . $x . ",";
        $s .= "\n" if $x % 16 == 0;
    }
    return $s;
}
sub main {
    my ($n) = @_;
    my $s = build($n);
    my $len = length $s;
    my $mid = int($len / 2);
    return join " ", $len, substr($s, 0, 12), substr($s, $mid, 12), substr($s, $len - 12);
}
print main(6000000), "\n";
