#pragma once

#include <cstdint>

namespace plexmont {

// The most pixels a file of fileBytes bytes can encode where its format's coding sets a hard
// bound, generous enough that no real picture comes near it: a declared size above it is a bomb
// or a cut file, refused before anything is allocated. The header reader and the decoders share
// these figures.

// PNG: deflate expands at most 1032:1, and the raw rows of a non-interlaced picture hold at least
// bitDepth x channels bits a pixel (interlacing only adds filter bytes). 0 for a colour type or
// bit depth that PNG does not have.
std::int64_t mostPngPixels(std::int64_t fileBytes, int colorType, int bitDepth);

// JPEG with Huffman coding: every 8 x 8 block of the first scan costs at least one bit, 512
// pixels a byte. Arithmetic coding sets no bound (0).
std::int64_t mostJpegPixels(std::int64_t fileBytes, bool arithmetic);

// GIF: an LZW code of at most 12 bits stands for at most 4096 pixels, under 2,731 a byte; 4096 a
// byte leaves room for any rounding.
std::int64_t mostGifPixels(std::int64_t fileBytes);

// JPEG XL: a frame that covers the picture is coded in groups of at most 1024 x 1024 pixels,
// upsampled at most 8 times a side, each with an entry of at least 12 bits in the frame's table
// of contents: under 44.8 million pixels a byte, held at 2^26. cjxl reaches 216,000 at most, on
// a flat 8192 x 8192 downsampled 8 times (311 bytes). A first frame cropped to a corner of its
// canvas, which only an animation has reason to be, is not covered.
std::int64_t mostJxlPixels(std::int64_t fileBytes);

// HEVC and AV1 coded items of a HEIF file (codedBytes: the item's data as its location box gives
// it). Neither coding sets a hard bound: an arithmetic coder codes a skipped block in a fraction
// of a bit. These come from the most that real encoders reach, on a flat picture of one colour,
// which is the cheapest anything can be: x265 codes a flat 8192 x 8192 in 15 KB (4,400 pixels a
// byte) and aom in 740 bytes (about 90,000 pixels a byte). The bounds stand 15 and 10 times
// above that; a photo costs a few pixels a byte.
std::int64_t mostHevcPixels(std::int64_t codedBytes);
std::int64_t mostAv1Pixels(std::int64_t codedBytes);

} // namespace plexmont
