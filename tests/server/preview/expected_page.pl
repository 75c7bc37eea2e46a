#!/usr/bin/perl
# expected_page.pl SITE_DIR PAGE
# Prints the bytes a page of the example site should be embedded as, worked out
# from its source without the tool: each include directive replaced by the
# matching named comments of its include file, the metadata comment and the
# whitespace after it left out, and every whitespace run cut down to the
# stretch of one kind (line breaks, or blanks) that opens it.
use strict;
use warnings;

my ($dir, $page) = @ARGV;
die "usage: expected_page.pl SITE_DIR PAGE\n" unless defined $page;

my $space = qr/[ \t\n\x0b\f\r]/;
my $word = qr/[^ \t\n\x0b\f\r]/;

sub slurp {
    my ($path) = @_;
    open(my $in, '<:raw', $path) or die "expected_page.pl: $path: $!\n";
    local $/;
    my $bytes = <$in>;
    return defined $bytes ? $bytes : '';
}

# The copied text of every comment of FILE whose name begins SECTION: the byte
# that ends the name, then the body from its first byte that is not whitespace.
sub section {
    my ($file, $wanted) = @_;
    my $text = slurp("$dir/$file");
    $text =~ s/\r\n/\n/g;
    $text =~ s/\x1a.*//s;
    my $copied = '';
    while ($text =~ /<!--$space*([^ \t\n\x0b\f\r][A-Za-z0-9]*)(.)$space*(.*?)-->/gs) {
        my ($name, $end, $body) = ($1, $2, $3);
        $copied .= $end . $body if lc(substr($wanted, 0, length $name)) eq lc $name;
    }
    return $copied;
}

my $text = slurp("$dir/$page");
$text =~ s/(?:\xe2\x82\xac|\x80)\((?i:g|grep):([^:]+):([^)]+)\)/section($1, $2)/ge;

if ($text =~ /<!--$space+servlet$space+$word{1,60}$space+(?:flags$space+$word{1,120}$space+)?-->$space+/
    && $+[0] <= 1000) {
    substr($text, $-[0], $+[0] - $-[0]) = '';
}

$text =~ s/([\r\n]+|[ \t\x0b\f]+)$space*/$1/g;

binmode STDOUT;
print $text;
