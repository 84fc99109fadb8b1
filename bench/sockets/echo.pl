# Echo server for the socket benchmark, in Perl with IO::Select: every
# byte a client sends comes back unchanged. Prints "port N" once it listens.
use strict;
use warnings;
use IO::Socket::INET;
use IO::Select;

my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1',
    LocalPort => $ARGV[0], Listen => 4096, ReuseAddr => 1, Blocking => 0)
    or die "listen: $!";
$| = 1;
print "port ", $server->sockport, "\n";
my $readers = IO::Select->new($server);
my $writers = IO::Select->new();
my %pending;
while (1) {
    my ($canRead, $canWrite) = IO::Select->select($readers, $writers, undef);
    for my $sock (@$canRead) {
        if ($sock == $server) {
            while (my $client = $server->accept) {
                $client->blocking(0);
                $readers->add($client);
                $pending{$client} = '';
            }
            next;
        }
        my $n = sysread($sock, my $data, 65536);
        if (!defined $n && $!{EAGAIN}) {
            next;
        }
        if (!$n) {
            $readers->remove($sock);
            $writers->remove($sock);
            delete $pending{$sock};
            close $sock;
            next;
        }
        $pending{$sock} .= $data;
        $writers->add($sock);
    }
    for my $sock (@$canWrite) {
        next unless exists $pending{$sock};
        my $n = syswrite($sock, $pending{$sock});
        if (defined $n) {
            substr($pending{$sock}, 0, $n) = '';
        } elsif (!$!{EAGAIN}) {
            $readers->remove($sock);
            $writers->remove($sock);
            delete $pending{$sock};
            close $sock;
            next;
        }
        $writers->remove($sock) if $pending{$sock} eq '';
    }
}
