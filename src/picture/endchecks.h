#pragma once

#include "platform/bytereader.h"
#include "platform/bytesource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace plexmont {

// The file's data ended where the format says more follows.
struct EndReached {};

// The file read through a window of a fixed size, so that walking a format's many small parts
// costs one system call a window rather than one a part.
class EndWalk {
public:
    explicit EndWalk(const ByteSource& source) : source_(source), size_(source.size()) {}

    std::uint64_t size() const { return size_; }

    std::uint8_t u8(std::uint64_t offset) { return *at(offset, 1); }
    std::uint32_t u16(std::uint64_t offset, bool bigEndian) {
        const std::uint8_t* p = at(offset, 2);
        return bigEndian ? (p[0] << 8U) | p[1] : (p[1] << 8U) | p[0];
    }
    std::uint32_t u32(std::uint64_t offset, bool bigEndian) {
        const std::uint8_t* p = at(offset, 4);
        return bigEndian ? (std::uint32_t(p[0]) << 24U) | (p[1] << 16U) | (p[2] << 8U) | p[3]
                         : (std::uint32_t(p[3]) << 24U) | (p[2] << 16U) | (p[1] << 8U) | p[0];
    }
    std::uint64_t u64(std::uint64_t offset) {
        return (std::uint64_t(u32(offset, true)) << 32U) | u32(offset + 4, true);
    }
    bool matches(std::uint64_t offset, const char* text, std::size_t length) {
        return rangeFits(offset, length, size_) &&
               std::memcmp(at(offset, length), text, length) == 0;
    }
    // The file's first count bytes, or all of it where it is shorter.
    std::span<const std::uint8_t> head(std::uint64_t count) {
        const std::uint64_t length = std::min(count, size_);
        return {at(0, length), static_cast<std::size_t>(length)};
    }
    // Raises EndReached unless [offset, offset + count) lies within the file.
    void need(std::uint64_t offset, std::uint64_t count) const {
        if (!rangeFits(offset, count, size_)) {
            throw EndReached();
        }
    }

private:
    static constexpr std::uint64_t WindowBytes = 64 * 1024;

    const std::uint8_t* at(std::uint64_t offset, std::uint64_t count) {
        need(offset, count);
        if (offset < start_ || offset - start_ + count > window_.size()) {
            start_ = offset;
            window_.resize(static_cast<std::size_t>(std::min(WindowBytes, size_ - offset)));
            source_.read(offset, window_);
        }
        return window_.data() + (offset - start_);
    }

    const ByteSource& source_;
    std::uint64_t size_;
    std::vector<std::uint8_t> window_;
    std::uint64_t start_ = 0;
};

// Each format's check of whether its data ends before its picture does, named by its row of the
// format table: false where the file is whole as far as the check looks, EndReached raised where
// it is not. The file is one the recogniser took for that format.
bool pngEndsEarly(EndWalk& file);
bool jpegEndsEarly(EndWalk& file);
bool gifEndsEarly(EndWalk& file);
bool bmpEndsEarly(EndWalk& file);
bool webpEndsEarly(EndWalk& file);
bool tiffEndsEarly(EndWalk& file);
bool heifEndsEarly(EndWalk& file);
bool jxlEndsEarly(EndWalk& file);

} // namespace plexmont
