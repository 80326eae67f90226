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

} // namespace plexmont
