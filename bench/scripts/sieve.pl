# A sieve over an array: the primes below n by the sieve of Eratosthenes,
# run several times over a fresh array of flags.
use strict;
use warnings;

sub sieve {
    my ($n) = @_;
    my @flag;
    for (my $i = 2; $i < $n; $i++) {
        $flag[$i] = 1;
    }
    for (my $i = 2; $i * $i < $n; $i++) {
        if ($flag[$i]) {
            for (my $j = $i * $i; $j < $n; $j += $i) {
                $flag[$j] = 0;
            }
        }
    }
    my ($count, $sum) = (0, 0);
    for (my $i = 2; $i < $n; $i++) {
        if ($flag[$i]) {
            $count++;
            $sum = ($sum + $i) % 1000000;
        }
    }
    return ($count, $sum);
}
sub main {
    my ($reps, $n) = @_;
    my ($total, $count, $sum) = (0, 0, 0);
    for (my $r = 0; $r < $reps; $r++) {
        ($count, $sum) = sieve($n - $r);
        $total += $count;
    }
    return "$total $count $sum";
}
print main(20, 500000), "\n";
