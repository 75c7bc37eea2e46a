#!/usr/bin/perl
# Writes the text inputs of the benchmarks into the directory given: the same
# bytes on every run (a fixed seed), so that the figures of two runs compare.
use strict;
use warnings;

my $dir = shift or die "usage: $0 DIR\n";
srand(20240601);

my @words = qw(
  device status network address gateway mask port speed duplex link power
  voltage current sensor value update refresh apply cancel save restore reset
  firmware version uptime memory storage log event alarm threshold interval
  user password login logout session timeout enable disable mode channel
  signal level quality report download upload config setting option select
);
sub words {
  my ($n) = @_;
  return join ' ', map { $words[int rand @words] } 1 .. $n;
}
sub put_file {
  my ($path, $bytes) = @_;
  open my $f, '>:raw', $path or die "$path: $!\n";
  print $f $bytes;
  close $f or die "$path: $!\n";
}

# One indented markup line: 0 to 20 blanks, an element or text, CR LF.
my @tags = qw(div span p td li label);
sub markup_line {
  my $indent = ' ' x int rand 21;
  my $r = rand;
  my $tag = $tags[int rand @tags];
  my $body;
  if ($r < 0.35) { $body = "<$tag class=\"" . words(1) . "\">" }
  elsif ($r < 0.70) { $body = "</$tag>" }
  else { $body = "<$tag>" . words(2 + int rand 8) . "</$tag>" }
  return "$indent$body\r\n";
}

# One large indented page without directives, about 9.9 MB.
{
  my $page = "<!DOCTYPE html>\r\n<html>\r\n<body>\r\n";
  $page .= markup_line() while length $page < 9_900_000;
  put_file("$dir/large.html", $page . "</body>\r\n</html>\r\n");
}

# A parts file of about 2 KB with six sections, and 1000 pages of about 4 KB,
# each including two of the sections.
my @sections = qw(meta header nav sidebar footer script);
{
  mkdir "$dir/pages" or die "$dir/pages: $!\n";
  my $parts = '';
  for my $s (@sections) {
    my $section = "<!-- $s\r\n";
    $section .= markup_line() while length $section < 300;
    $parts .= "$section-->\r\n";
  }
  put_file("$dir/pages/parts.html", $parts);
  my $euro = "\xE2\x82\xAC";
  for my $k (0 .. 999) {
    my ($first, $second) = ($sections[$k % 3], $sections[3 + ($k * 7) % 3]);
    my $page = "<!DOCTYPE html>\r\n<html>\r\n  $euro(g:parts.html:$first)\r\n<body>\r\n";
    $page .= markup_line() while length $page < 4000;
    $page .= "  $euro(g:parts.html:$second)\r\n</body>\r\n</html>\r\n";
    put_file(sprintf("$dir/pages/p%04d.html", $k), $page);
  }
}

# 100 text files of 20 KB for the compression case.
{
  mkdir "$dir/text" or die "$dir/text: $!\n";
  for my $k (0 .. 99) {
    my $t = '';
    $t .= words(6 + int rand 6) . "\n" while length $t < 20_480;
    put_file(sprintf("$dir/text/t%03d.txt", $k), substr($t, 0, 20_480));
  }
}
