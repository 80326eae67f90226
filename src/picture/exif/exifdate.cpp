#include "picture/exif/exifdate.h"

#include "picture/exif/exifblock.h"

#include <QFile>
#include <array>
#include <vector>

namespace plexmont {

namespace {

constexpr std::uint16_t DateTimeTag = 0x0132;
constexpr std::uint16_t ExifIfdTag = 0x8769;
constexpr std::uint16_t DateTimeOriginalTag = 0x9003;
constexpr std::uint16_t AsciiType = 2;
// "YYYY:MM:DD HH:MM:SS".
constexpr std::size_t DateLength = 19;

// The digits at text[at, at + count), or -1 when one is not a digit.
int digits(std::span<const std::uint8_t> text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Cameras without a clock write blanks or zeros; such a date is no date.
std::optional<QDateTime> parseDate(std::span<const std::uint8_t> text) {
    if (text.size() < DateLength) {
        return std::nullopt;
    }
    for (const std::size_t colon : {4, 7, 13, 16}) {
        if (text[colon] != ':') {
            return std::nullopt;
        }
    }
    if (text[10] != ' ') {
        return std::nullopt;
    }
    const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
    const QTime time(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    return QDateTime(date, time);
}

std::optional<QDateTime> dateAt(const ExifBlock& block, std::size_t ifd, std::uint16_t tag) {
    const std::optional<IfdEntry> entry = block.find(ifd, tag);
    if (!entry || entry->type != AsciiType) {
        return std::nullopt;
    }
    return parseDate(block.valueBytes(*entry));
}

// A damaged Exif directory does not hide the DateTime of the first one.
std::optional<QDateTime> originalDate(const ExifBlock& block) {
    try {
        if (const std::optional<std::size_t> exif = block.subIfd(block.firstIfd(), ExifIfdTag)) {
            return dateAt(block, *exif, DateTimeOriginalTag);
        }
    } catch (const ByteRangeError&) {
    }
    return std::nullopt;
}

} // namespace

std::optional<QDateTime> exifDateTaken(std::span<const std::uint8_t> app1) {
    try {
        const std::optional<ExifBlock> block = ExifBlock::open(app1);
        if (!block) {
            return std::nullopt;
        }
        if (std::optional<QDateTime> original = originalDate(*block)) {
            return original;
        }
        return dateAt(*block, block->firstIfd(), DateTimeTag);
    } catch (const ByteRangeError&) {
    }
    return std::nullopt;
}

std::optional<QDateTime> jpegDateTaken(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 4> head{};
    const auto readHead = [&](qint64 count) {
        return file.read(reinterpret_cast<char*>(head.data()), count) == count;
    };
    if (!readHead(2) || head[0] != 0xFF || head[1] != 0xD8) {
        return std::nullopt;
    }
    // EXIF sits in the first segments; a file whose head is all segments is damaged, and the
    // bound keeps such a file from being read to its end.
    constexpr int MaxSegments = 256;
    for (int segment = 0; segment < MaxSegments; ++segment) {
        if (!readHead(4) || head[0] != 0xFF) {
            return std::nullopt;
        }
        const std::uint8_t marker = head[1];
        // Start of scan or end of picture: the header is over.
        if (marker == 0xDA || marker == 0xD9) {
            return std::nullopt;
        }
        const int length = (head[2] << 8) | head[3];
        if (length < 2) {
            return std::nullopt;
        }
        const qint64 payloadSize = length - 2;
        if (marker == 0xE1) {
            std::vector<std::uint8_t> payload(static_cast<std::size_t>(payloadSize));
            if (file.read(reinterpret_cast<char*>(payload.data()), payloadSize) != payloadSize) {
                return std::nullopt;
            }
            // Other APP1 blocks (XMP) may come first; only an EXIF block is read.
            if (ExifBlock::open(payload)) {
                return exifDateTaken(payload);
            }
        } else if (!file.seek(file.pos() + payloadSize)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace plexmont
