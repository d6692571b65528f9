#!/usr/bin/perl
# Holds idle keep-alive connections open against a server on 127.0.0.1, for the second round of
# the cache load test. Each connection comes from one of several loopback source addresses,
# sends one request, reads its whole answer and then waits. Prints "held N" once all are open,
# and keeps them until it is killed.
#
#   idle.pl PORT COUNT PER_SOURCE FIRST_SOURCE REQUEST_KIND
#
# Sources are 127.0.0.FIRST_SOURCE and up, PER_SOURCE connections each. REQUEST_KIND "cache"
# sends each source's refresh (POST ip=SOURCE&mode=N); "static" sends GET /frame.txt.
use strict;
use warnings;
use IO::Socket::INET;

my ($port, $count, $per_source, $first, $kind) = @ARGV;
die "usage: idle.pl PORT COUNT PER_SOURCE FIRST_SOURCE cache|static\n" unless defined $kind;

sub answer_of {
    my ($socket) = @_;
    my $data = '';
    while ($data !~ /\r\n\r\n/) {
        my $n = sysread($socket, $data, 4096, length $data);
        die "idle.pl: connection closed before an answer\n" unless $n;
    }
    my ($head, $body) = split /\r\n\r\n/, $data, 2;
    die "idle.pl: unexpected answer: $head\n" unless $head =~ m{^HTTP/1\.1 200 };
    my ($length) = $head =~ /^Content-Length:\s*(\d+)/mi;
    while (length $body < $length) {
        my $n = sysread($socket, $body, 4096, length $body);
        die "idle.pl: connection closed inside an answer\n" unless $n;
    }
}

my @held;
for my $i (0 .. $count - 1) {
    my $source = '127.0.0.' . ($first + int($i / $per_source));
    my $socket = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $port,
                                       LocalAddr => $source, Proto => 'tcp')
        or die "idle.pl: connection $i from $source: $!\n";
    my $request;
    if ($kind eq 'cache') {
        my $body = "ip=$source&mode=N";
        $request = "POST /brivet/brivet.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            . "Content-Type: application/x-www-form-urlencoded\r\n"
            . 'Content-Length: ' . length($body) . "\r\n\r\n$body";
    } else {
        $request = "GET /frame.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
    syswrite($socket, $request) == length $request or die "idle.pl: write failed: $!\n";
    answer_of($socket);
    push @held, $socket;
}
$| = 1;
print "held $count\n";
$SIG{TERM} = sub { exit 0 };
sleep 1 while 1;
