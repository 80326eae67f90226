/*
 * Serves header reads from a file in two ways, both charged to one budget before the source is
 * touched: whole ranges, each kept in a buffer of its own, and single bytes out of one reused
 * block.
 */
#include "picture/headerbytes.h"

#include <algorithm>

namespace plexmont {

void HeaderBytes::charge(std::uint64_t count) {
    // Subtracting cannot wrap, as spent_ never passes MostBytes; adding a huge count to spent_
    // could.
    if (count > MostBytes - spent_) {
        throw ByteRangeError();
    }
    spent_ += count;
}

ByteReader HeaderBytes::read(std::uint64_t offset, std::size_t count, std::endian order) {
    if (!rangeFits(offset, count, source_.size())) {
        throw ByteRangeError();
    }
    charge(count);
    // When kept_ grows, its inner vectors are moved and their storage stays put, so readers handed
    // out earlier remain valid.
    std::vector<std::uint8_t>& bytes = kept_.emplace_back(count);
    source_.read(offset, bytes);
    return ByteReader(bytes, order);
}

std::uint8_t HeaderBytes::byteAt(std::uint64_t offset) {
    // An empty block_ fails this test for every offset, so the first call loads one. A jump
    // outside the block loads and charges again, even for bytes read before.
    if (offset < blockStart_ || offset - blockStart_ >= block_.size()) {
        if (offset >= source_.size()) {
            throw ByteRangeError();
        }
        const std::uint64_t count = std::min(BlockBytes, source_.size() - offset);
        charge(count);
        block_.resize(count);
        source_.read(offset, block_);
        blockStart_ = offset;
    }
    return block_[offset - blockStart_];
}

} // namespace plexmont
