# An integer loop over local variables: nested counting loops.
use strict;
use warnings;

sub loops {
    my ($n) = @_;
    my $count = 0;
    my $odd = 0;
    for (my $i = 0; $i < $n; $i++) {
        my $j = 0;
        while ($j < 100) {
            $count++;
            $j++;
        }
        $odd += $i & 1;
    }
    return $count + $odd;
}
print loops(750000), "\n";
