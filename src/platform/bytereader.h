#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace plexmont {

// Raised when a read or a sub-range reaches past the end of the bytes, or when the arithmetic
// that places it would wrap around. It never reaches the user: each parser turns it into its own
// refusal of the damaged file.
class ByteRangeError : public std::out_of_range {
public:
    ByteRangeError() : std::out_of_range("the bytes end before the range that was asked for") {}
};

// Whether [offset, offset + count) lies within size bytes. The sum is never formed, so an offset
// from a damaged file near the top of the type cannot wrap into a small end that looks valid.
constexpr bool rangeFits(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
    return count <= size && offset <= size - count;
}

// Offsets and lengths read from a file, added or multiplied; a result that would wrap is refused.
constexpr std::uint64_t checkedSum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        throw ByteRangeError();
    }
    return sum;
}

constexpr std::uint64_t checkedProduct(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        throw ByteRangeError();
    }
    return product;
}

// Numbers of a fixed width and byte order out of bytes in memory, every read checked against the
// end: either at an offset from the start, or in sequence from a position that moves past what
// was read. A failed read raises ByteRangeError and leaves the position where it was.
//
// The reader does not own the bytes: they must outlive it and every sub-range taken from it.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> bytes,
                        std::endian order = std::endian::little)
        : data_(bytes), order_(order) {}

    std::size_t size() const { return data_.size(); }
    std::endian order() const { return order_; }
    std::span<const std::uint8_t> bytes() const { return data_; }
    bool contains(std::size_t offset, std::size_t count) const {
        return rangeFits(offset, count, data_.size());
    }

    // At an offset from the start; the position does not move.
    std::uint8_t u8At(std::size_t offset) const { return numberAt<std::uint8_t>(offset); }
    std::uint16_t u16At(std::size_t offset) const { return numberAt<std::uint16_t>(offset); }
    std::uint32_t u32At(std::size_t offset) const { return numberAt<std::uint32_t>(offset); }
    std::uint64_t u64At(std::size_t offset) const { return numberAt<std::uint64_t>(offset); }
    std::int32_t i32At(std::size_t offset) const {
        return static_cast<std::int32_t>(numberAt<std::uint32_t>(offset));
    }
    std::span<const std::uint8_t> bytesAt(std::size_t offset, std::size_t count) const {
        check(offset, count);
        return data_.subspan(offset, count);
    }
    // A reader of count bytes from offset, in the same byte order, with its position at 0.
    ByteReader sub(std::size_t offset, std::size_t count) const {
        return ByteReader(bytesAt(offset, count), order_);
    }

    // In sequence from the position.
    std::size_t position() const { return position_; }
    std::size_t remaining() const { return data_.size() - position_; }
    std::span<const std::uint8_t> rest() const { return data_.subspan(position_); }

    std::uint8_t u8() { return next<std::uint8_t>(); }
    std::uint16_t u16() { return next<std::uint16_t>(); }
    std::uint32_t u32() { return next<std::uint32_t>(); }
    std::uint64_t u64() { return next<std::uint64_t>(); }
    std::int32_t i32() { return static_cast<std::int32_t>(next<std::uint32_t>()); }
    // The next count bytes as a reader of their own; the position moves past them.
    ByteReader take(std::size_t count) {
        ByteReader piece = sub(position_, count);
        position_ += count;
        return piece;
    }
    void skip(std::size_t count) {
        check(position_, count);
        position_ += count;
    }
    void seek(std::size_t offset) {
        check(offset, 0);
        position_ = offset;
    }
    // Moves the position up to a multiple of alignment, counted from the start of this reader.
    // Padding cut short by the end is no error: formats leave out the last block's padding, so
    // the position then stops at the end.
    void alignTo(std::size_t alignment) {
        if (alignment <= 1) {
            return;
        }
        const std::size_t over = position_ % alignment;
        if (over != 0) {
            position_ += std::min(alignment - over, remaining());
        }
    }

private:
    void check(std::size_t offset, std::size_t count) const {
        if (!contains(offset, count)) {
            throw ByteRangeError();
        }
    }

    template <typename Number> Number numberAt(std::size_t offset) const {
        const std::span<const std::uint8_t> raw = bytesAt(offset, sizeof(Number));
        Number value = 0;
        for (std::size_t i = 0; i < sizeof(Number); ++i) {
            const std::size_t at = order_ == std::endian::big ? i : sizeof(Number) - 1 - i;
            value = static_cast<Number>((std::uint64_t{value} << 8) | raw[at]);
        }
        return value;
    }

    template <typename Number> Number next() {
        const Number value = numberAt<Number>(position_);
        position_ += sizeof(Number);
        return value;
    }

    std::span<const std::uint8_t> data_;
    std::size_t position_ = 0;
    std::endian order_ = std::endian::little;
};

} // namespace plexmont
