# Element updates through upvar: a procedure reaches its caller's array by
# name and updates its elements in a loop (counts, sums and a running
# maximum, integer keys), called over and over from another procedure.
use strict;
use warnings;

sub tally {
    my ($hist, $n, $seed) = @_;
    my $x = $seed;
    for (my $i = 0; $i < $n; $i++) {
        $x = ($x * 1103515245 + 12345) & 0x7fffffff;
        my $k = $x % 97;
        $hist->{$k}++;
        $hist->{$k + 100} = $hist->{$k + 100} + $i % 7;
        if ($x > $hist->{max}) {
            $hist->{max} = $x;
        }
    }
    return $x;
}
sub main {
    my ($rounds) = @_;
    my %h;
    for (my $k = 0; $k < 97; $k++) {
        $h{$k} = 0;
        $h{$k + 100} = 0;
    }
    $h{max} = 0;
    my $seed = 1;
    for (my $r = 0; $r < $rounds; $r++) {
        $seed = tally(\%h, 10000, $seed);
    }
    my $sum = 0;
    for (my $k = 0; $k < 97; $k++) {
        $sum = ($sum * 31 + $h{$k} + $h{$k + 100}) % 65521;
    }
    return "$sum $h{max} $seed";
}
print main(300), "\n";
