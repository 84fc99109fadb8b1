# 100,000 readable wake-ups over a fifo with IO::Select.
use IO::Select; use Fcntl;
sysopen(my $fh, $ARGV[0], O_RDWR | O_NONBLOCK) or die;
my $sel = IO::Select->new($fh);
my $count = 0; my $buf;
syswrite($fh, "x");
while ($count < 100000) {
    for my $h ($sel->can_read) {
        sysread($h, $buf, 1);
        $count++;
        syswrite($h, "x") if $count < 100000;
    }
}
print "pipe\n";
