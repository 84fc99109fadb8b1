# An array of n integers, built by a sub.
use strict;
use warnings;

sub fill {
    my ($n) = @_;
    my @l;
    for (my $i = 0; $i < $n; $i++) {
        push @l, $i;
    }
    return scalar(@l);
}
print fill($ARGV[0]), "\n";
