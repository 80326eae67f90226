#pragma once

#include "platform/bytereader.h"
#include "platform/bytesource.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace plexmont {

// The header reader's view of a file: positional reads, each charged against one budget, so that
// no file, however its boxes, segments or directories point, makes it read more than MostBytes.
// A read past the end of the file or the budget raises ByteRangeError.
class HeaderBytes {
public:
    static constexpr std::uint64_t MostBytes = 384 * 1024;

    explicit HeaderBytes(const ByteSource& source) : source_(source) {}

    std::uint64_t size() const { return source_.size(); }
    // count bytes from offset, kept for as long as this object lives.
    ByteReader read(std::uint64_t offset, std::size_t count, std::endian order = std::endian::big);
    // One byte, through a block read once, for walks that go a byte or a few at a time.
    std::uint8_t byteAt(std::uint64_t offset);

private:
    void charge(std::uint64_t count);

    static constexpr std::uint64_t BlockBytes = 4096;

    const ByteSource& source_;
    std::uint64_t spent_ = 0;
    std::vector<std::vector<std::uint8_t>> kept_;
    std::vector<std::uint8_t> block_;
    std::uint64_t blockStart_ = 0;
};

} // namespace plexmont
