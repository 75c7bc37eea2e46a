#!/usr/bin/perl
# devtools_eval.pl WEBSOCKET_URL EXPRESSION
# Evaluates a JavaScript expression in a page of a browser started with
# --remote-debugging-port, through the DevTools protocol over a WebSocket, and
# prints its value (a string or a number). Exits 1 when the page cannot be
# reached or the expression throws. Every read waits at most 5 s.
use strict;
use warnings;
use IO::Socket::INET;
use IO::Select;

my ($url, $expression) = @ARGV;
die "usage: devtools_eval.pl WEBSOCKET_URL EXPRESSION\n" unless defined $expression;
my ($host, $port, $path) = $url =~ m{^ws://([^:/]+):(\d+)(/.*)$} or die "devtools_eval.pl: bad URL $url\n";

my $socket = IO::Socket::INET->new(PeerHost => $host, PeerPort => $port, Timeout => 5)
  or die "devtools_eval.pl: cannot connect to $host:$port\n";
binmode $socket;
my $select = IO::Select->new($socket);

# Reads exactly n bytes, or dies after 5 s without data.
sub read_bytes {
    my ($n) = @_;
    my $data = '';
    while (length($data) < $n) {
        $select->can_read(5) or die "devtools_eval.pl: no answer within 5 s\n";
        my $got = sysread($socket, $data, $n - length($data), length($data));
        die "devtools_eval.pl: connection closed\n" unless $got;
    }
    return $data;
}

# The opening handshake; the browser accepts a client that sends no Origin.
print $socket "GET $path HTTP/1.1\r\nHost: $host:$port\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
  . "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
my $response = '';
$response .= read_bytes(1) until $response =~ /\r\n\r\n$/;
$response =~ m{^HTTP/1\.1 101 } or die "devtools_eval.pl: handshake refused: $response\n";

# One text frame, masked as a client must.
sub send_text {
    my ($text) = @_;
    my $length = length $text;
    my $frame = pack('C', 0x81);
    if ($length < 126) {
        $frame .= pack('C', 0x80 | $length);
    } elsif ($length < 65536) {
        $frame .= pack('Cn', 0x80 | 126, $length);
    } else {
        $frame .= pack('CQ>', 0x80 | 127, $length);
    }
    my @mask = map { int(rand(256)) } 1 .. 4;
    $frame .= pack('C4', @mask);
    my $i = 0;
    $frame .= join '', map { chr(ord($_) ^ $mask[$i++ % 4]) } split //, $text;
    print $socket $frame;
}

# The payload of the next frame from the browser (never masked, never split
# into continuation frames for answers this small).
sub receive_text {
    my ($head, $length) = unpack('CC', read_bytes(2));
    $length &= 0x7f;
    $length = unpack('n', read_bytes(2)) if $length == 126;
    $length = unpack('Q>', read_bytes(8)) if $length == 127;
    return read_bytes($length);
}

(my $quoted = $expression) =~ s/(["\\])/\\$1/g;
send_text(qq({"id":1,"method":"Runtime.evaluate","params":{"expression":"$quoted","returnByValue":true}}));
for (;;) {
    my $message = receive_text();
    utf8::decode($message);
    next unless $message =~ /^\{"id":1,/;
    die "devtools_eval.pl: the expression threw: $message\n" if $message =~ /"exceptionDetails"/;
    if ($message =~ /"value":"((?:[^"\\]|\\.)*)"/) {
        my $value = $1;
        $value =~ s/\\u([0-9a-fA-F]{4})/chr(hex($1))/ge;
        $value =~ s/\\(.)/$1/g;
        binmode STDOUT, ':utf8';
        print "$value\n";
    } elsif ($message =~ /"value":(-?[0-9.]+)/) {
        print "$1\n";
    } else {
        die "devtools_eval.pl: no value in $message\n";
    }
    last;
}
close $socket;
