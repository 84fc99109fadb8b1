# An array of n distinct short strings s0 ... s(n-1), built by a sub.
use strict;
use warnings;

sub fill {
    my ($n) = @_;
    my @l;
    for (my $i = 0; $i < $n; $i++) {
        push @l, "s$i";
    }
    return scalar(@l);
}
print fill($ARGV[0]), "\n";
