# Word frequencies: 1200000 words from a vocabulary of 2000, counted in a hash.
use strict;
use warnings;
sub main {
    my $x = 7;
    my @words;
    for my $i (0 .. 1199999) {
        $x = (25173 * $x + 13849) % 65536;
        push @words, "word" . ($x % 2000);
    }
    my $text = join(" ", @words);
    my %count;
    for my $w (split / /, $text) {
        if (exists $count{$w}) {
            $count{$w}++;
        } else {
            $count{$w} = 1;
        }
    }
    my $best = 0;
    while (my ($w, $n) = each %count) {
        $best = $n if $n > $best;
    }
    return scalar(keys %count) . " $count{word0} $count{word1999} $best";
}
print main(), "\n";
