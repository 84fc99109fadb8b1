# Reading a large file (named by the first argument) line by line and then
# in blocks of 64 KB, a few times over: lines, characters, lines holding
# a word, bytes, blocks.
use strict;
use warnings;

sub lines {
    my ($path) = @_;
    open(my $f, "<", $path) or die "can't open $path: $!";
    my ($count, $chars, $hits) = (0, 0, 0);
    while (my $line = <$f>) {
        chomp $line;
        $count++;
        $chars += length $line;
        $hits++ if index($line, "jab") >= 0;
    }
    close $f;
    return "$count $chars $hits";
}
sub blocks {
    my ($path) = @_;
    open(my $f, "<:raw", $path) or die "can't open $path: $!";
    my ($bytes, $count) = (0, 0);
    my $block;
    while ((my $n = read($f, $block, 65536)) > 0) {
        $count++;
        $bytes += length $block;
    }
    close $f;
    return "$bytes $count";
}
sub main {
    my ($path, $reps) = @_;
    my $result;
    for (my $r = 0; $r < $reps; $r++) {
        $result = lines($path) . " " . blocks($path);
    }
    return $result;
}
print main($ARGV[0], 3), "\n";
