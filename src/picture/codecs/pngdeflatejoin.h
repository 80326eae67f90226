#pragma once

#include <cstdint>
#include <vector>

namespace plexmont {

// libdeflate writes whole raw deflate streams, the last block of each marked final, and takes no
// flush: a piece that others are to follow must not end the stream. This walks the piece's blocks
// with zlib to find the header of its last block, clears that block's final bit, and appends an
// empty stored block that brings the stream to a byte boundary, as zlib's sync flush ends a piece.
// Pieces made so, followed by one left as it was, form one valid stream. Throws
// std::runtime_error for bytes that are not one whole raw deflate stream.
void continueDeflateStream(std::vector<std::uint8_t>& deflated);

} // namespace plexmont
