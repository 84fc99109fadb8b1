# Regular expressions over a generated text: a per-line match with
# subexpressions, then substitutions of every match over the whole text.
use strict;
use warnings;

sub gen {
    my ($n) = @_;
    my $x = 1;
    my @lines;
    for (my $i = 0; $i < $n; $i++) {
        $x = ($x * 1103 + 12345) % 65536;
        my $kind = ($x >> 4) % 4;
        if ($kind == 0) {
            push @lines, "key$i=$x";
        } elsif ($kind == 1) {
            push @lines, "the quick brown fox is jumping over $x lazy dogs";
        } elsif ($kind == 2) {
            push @lines, "singing and dancing in the rain at $x pm";
        } else {
            push @lines, "nothing to see here, move along: item $x of 99";
        }
    }
    return join("\n", @lines);
}
sub main {
    my $text = gen(200000);
    my ($count, $sum) = (0, 0);
    for my $line (split /\n/, $text) {
        if ($line =~ /^(\w+)=(\d+)$/) {
            $count++;
            $sum += $2;
        }
    }
    my $out1 = $text;
    my $n1 = ($out1 =~ s/([0-9]+)/<$1>/g);
    my $out2 = $text;
    my $n2 = ($out2 =~ s/\b([a-z]+ing)\b/[$1]/g);
    my $out3 = $text;
    my $n3 = ($out3 =~ s/([a-z]+) ([a-z]+)/$2-$1/g);
    return join(" ", $count, $sum, $n1, length($out1), $n2, length($out2), $n3, length($out3));
}
print main(), "\n";
