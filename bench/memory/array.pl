# A hash of n elements with keys k0 ... k(n-1), filled by a sub.
use strict;
use warnings;

sub fill {
    my ($n) = @_;
    my %a;
    for (my $i = 0; $i < $n; $i++) {
        $a{"k$i"} = $i;
    }
    return scalar(keys %a);
}
print fill($ARGV[0]), "\n";
