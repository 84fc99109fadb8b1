# Text operations over many short lines: split, join, string map and case.
use strict;
use warnings;
sub main {
    my $x = 3;
    my @lines;
    for my $i (0 .. 799999) {
        $x = (25173 * $x + 13849) % 65536;
        push @lines, "key$i,value$x,Foo" . ($x % 97) . ",tail";
    }
    my ($total, $hits) = (0, 0);
    for my $line (@lines) {
        my @fields = split /,/, $line;
        my $joined = join(";", @fields);
        (my $mapped = $joined) =~ s/Foo/Bar/g;
        $mapped =~ tr/;/|/;
        my $upper = uc $mapped;
        $total += length $upper;
        $hits++ if index($upper, "BAR1") >= 0;
    }
    return "$total $hits";
}
print main(), "\n";
