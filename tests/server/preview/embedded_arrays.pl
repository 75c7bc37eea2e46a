#!/usr/bin/perl
# embedded_arrays.pl GENERATED_SOURCE OUT_DIR
# Writes the bytes of every array of a pagestow source to OUT_DIR/<n>.bin and
# prints one line per registration: URL, servlet, flags expression and the
# file that holds its bytes, separated by tabs, in the order of the source.
use strict;
use warnings;

my ($source, $out) = @ARGV;
die "usage: embedded_arrays.pl GENERATED_SOURCE OUT_DIR\n" unless defined $out;

open(my $in, '<:raw', $source) or die "embedded_arrays.pl: $source: $!\n";
my $text = do { local $/; <$in> };

my %values;
while ($text =~ /static byte (\w+)_content\[\] = \{\r\n(.*?)\r\n\};\r\n/gs) {
    $values{$1} = [grep { $_ ne '' } split /,|\r\n/, $2];
}

my $count = 0;
while ($text =~ /static class httpfile (\w+) = httpfile\("([^"]*)",([^,]*),(.*),(\w+)_content,(sizeof\(\w+_content\)|0)\);\r\n/g) {
    my ($object, $url, $servlet, $flags, $array, $size) = ($1, $2, $3, $4, $5, $6);
    die "embedded_arrays.pl: no array $array for $object\n" unless $values{$array};
    my @bytes = $size eq '0' ? () : @{$values{$array}};
    my $path = "$out/$count.bin";
    open(my $bin, '>:raw', $path) or die "embedded_arrays.pl: $path: $!\n";
    print $bin pack('C*', @bytes);
    close $bin;
    print "$url\t$servlet\t$flags\t$path\n";
    $count++;
}
die "embedded_arrays.pl: no registration in $source\n" unless $count;
