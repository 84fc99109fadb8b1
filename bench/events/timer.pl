# 100 timers of 10 ms, one after the other; prints the mean lateness in us.
use Time::HiRes qw(time);
my $n = 100;
my $start = time;
for (1 .. $n) {
    my $due = time + 0.010;
    while ((my $left = $due - time) > 0) { select(undef, undef, undef, $left); }
}
printf "late %d\n", (time - $start) / $n * 1e6 - 10000;
