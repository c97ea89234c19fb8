#!/usr/bin/perl
# Prints the red, green, blue and alpha values (0-255) of one pixel of a PNG file, by default the
# centre one: the package check uses it to see that a packaged icon has its drawing's colours.
#   png-pixel.pl FILE [X Y]
# Reads 8-bit grey, grey+alpha, RGB and RGBA images without interlacing (what rsvg-convert
# writes); anything else is refused with a message and exit status 2.
use strict;
use warnings;
use Compress::Zlib qw(uncompress);

my ($file, $x, $y) = @ARGV;
die "usage: png-pixel.pl FILE [X Y]\n" unless defined $file;
open(my $fh, '<:raw', $file) or die "png-pixel: cannot open $file: $!\n";
local $/;
my $data = <$fh>;
close $fh;

sub refuse { print STDERR "png-pixel: $file: $_[0]\n"; exit 2; }
refuse("not a PNG file") unless substr($data, 0, 8) eq "\x89PNG\r\n\x1a\n";

my ($width, $height, $depth, $colour, $interlace);
my $idat = '';
my $pos = 8;
while ($pos + 8 <= length $data) {
    my ($len, $type) = unpack('N a4', substr($data, $pos, 8));
    my $body = substr($data, $pos + 8, $len);
    if ($type eq 'IHDR') {
        ($width, $height, $depth, $colour, undef, undef, $interlace) = unpack('N N C C C C C', $body);
    } elsif ($type eq 'IDAT') {
        $idat .= $body;
    } elsif ($type eq 'IEND') {
        last;
    }
    $pos += 12 + $len;
}
refuse("no image header") unless defined $width;
refuse("bit depth $depth, interlace $interlace not read") unless $depth == 8 && $interlace == 0;
my %channels = (0 => 1, 2 => 3, 4 => 2, 6 => 4);
my $bpp = $channels{$colour} // refuse("colour type $colour not read");

$x //= int($width / 2);
$y //= int($height / 2);
refuse("pixel $x,$y lies outside ${width}x$height") if $x >= $width || $y >= $height;

my $raw = uncompress($idat) // refuse("the image data cannot be inflated");
my $stride = $width * $bpp;
my @prev = (0) x $stride;
my @row;
for my $r (0 .. $y) {
    my $filter = ord(substr($raw, $r * ($stride + 1), 1));
    my @cur = unpack('C*', substr($raw, $r * ($stride + 1) + 1, $stride));
    for my $i (0 .. $stride - 1) {
        my $a = $i >= $bpp ? $cur[$i - $bpp] : 0;
        my $b = $prev[$i];
        my $c = $i >= $bpp ? $prev[$i - $bpp] : 0;
        my $add;
        if    ($filter == 0) { $add = 0 }
        elsif ($filter == 1) { $add = $a }
        elsif ($filter == 2) { $add = $b }
        elsif ($filter == 3) { $add = int(($a + $b) / 2) }
        elsif ($filter == 4) {
            my $p = $a + $b - $c;
            my ($pa, $pb, $pc) = (abs($p - $a), abs($p - $b), abs($p - $c));
            $add = ($pa <= $pb && $pa <= $pc) ? $a : ($pb <= $pc ? $b : $c);
        } else { refuse("row $r has the unknown filter $filter") }
        $cur[$i] = ($cur[$i] + $add) & 0xff;
    }
    @prev = @cur;
    @row = @cur;
}
my @px = @row[$x * $bpp .. $x * $bpp + $bpp - 1];
my ($red, $green, $blue, $alpha) =
    $bpp == 1 ? (@px, @px, @px, 255)
  : $bpp == 2 ? ($px[0], $px[0], $px[0], $px[1])
  : $bpp == 3 ? (@px, 255)
  :             @px;
print "$red $green $blue $alpha\n";
