# 100,000 zero-delay timer callbacks through a minimal timer loop.
use Time::HiRes qw(time);
my @timers;
my $done = 0;
sub after { my ($ms, $code) = @_; push @timers, [time + $ms / 1000, $code]; }
sub ping { my $n = shift; if ($n > 0) { after(0, sub { ping($n - 1) }) } else { $done = 1 } }
ping(100000);
while (!$done) {
    my $now = time;
    my @due = grep { $_->[0] <= $now } @timers;
    @timers = grep { $_->[0] > $now } @timers;
    $_->[1]->() for @due;
}
print "after0\n";
