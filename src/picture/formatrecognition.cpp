/*
 * Tells a picture's format from the first bytes of its file. recognisedFormat compares fixed
 * signatures and leaves the box-based containers to isJxlContainer and isHeif.
 * recognisedPictureFormat turns that answer into a row of the format table, looking at the brand
 * again for HEIF, where the content alone does not settle the row. A head too short for a
 * signature simply does not match it.
 */
#include "picture/formatrecognition.h"

#include "picture/pictureformats.h"

#include <algorithm>
#include <string_view>

namespace plexmont {

namespace {

// The bytes are compared as unsigned values: where char is signed, '\xFF' is negative and would
// never equal the byte 255.
bool holds(std::span<const std::uint8_t> head, std::size_t offset, std::string_view text) {
    return head.size() >= offset + text.size() &&
           std::equal(text.begin(), text.end(), head.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The row of the format table whose brands hold the one at offset; null for a brand none names.
const PictureFormat* heifRowAt(std::span<const std::uint8_t> head, std::size_t offset) {
    for (const PictureFormat& format : pictureFormats()) {
        // A row may have no input, so that is tested before its brands are read. The first row
        // that lists the brand wins.
        if (format.input && std::ranges::any_of(format.input->brands, [&](std::string_view brand) {
                return holds(head, offset, brand);
            })) {
            return &format;
        }
    }
    return nullptr;
}

bool heifBrandAt(std::span<const std::uint8_t> head, std::size_t offset) {
    return heifRowAt(head, offset) != nullptr;
}

// The major brand, the minor version, then the compatible brands, within the box's own size.
bool isHeif(std::span<const std::uint8_t> head) {
    // Sixteen bytes cover the box size, "ftyp", the major brand at 8 and the minor version at 12.
    if (head.size() < 16 || !holds(head, 4, "ftyp")) {
        return false;
    }
    const std::size_t boxSize = (std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) |
                                (std::size_t{head[2]} << 8) | std::size_t{head[3]};
    // Bytes after the box are not brands, so the smallest limit counts: a box of 24 bytes has
    // compatible brands at 16 and 20 only.
    const std::size_t end = std::min({boxSize, head.size(), RecognitionBytes});
    if (end < 16) {
        return false;
    }
    if (heifBrandAt(head, 8)) {
        return true;
    }
    for (std::size_t brand = 16; brand + 4 <= end; brand += 4) {
        if (heifBrandAt(head, brand)) {
            return true;
        }
    }
    return false;
}

// JPEG XL's container: the signature box, then the file type box of the brand "jxl ", as far as
// a file cut short still holds them (the file type box's size, 4 bytes, stands between).
bool isJxlContainer(std::span<const std::uint8_t> head) {
    using namespace std::string_view_literals;
    constexpr std::string_view FileType = "ftypjxl ";
    constexpr std::size_t FileTypeAt = 16;
    // The sv suffix keeps the zero bytes. Without it the text would end at its first byte, and an
    // empty text matches any head.
    if (!holds(head, 0, "\0\0\0\x0CJXL \r\n\x87\n"sv)) {
        return false;
    }
    // Only the part at hand is compared: a head of 20 bytes is checked for "ftyp" alone, and one
    // of 16 or fewer passes on the signature box.
    const std::size_t shown = std::min(head.size(), FileTypeAt + FileType.size());
    return shown <= FileTypeAt || holds(head, FileTypeAt, FileType.substr(0, shown - FileTypeAt));
}

} // namespace

std::optional<HeaderFormat> recognisedFormat(std::span<const std::uint8_t> head) {
    using namespace std::string_view_literals;
    if (holds(head, 0, PngSignature)) {
        return HeaderFormat::Png;
    }
    if (holds(head, 0, "\xFF\xD8\xFF")) {
        return HeaderFormat::Jpeg;
    }
    if (holds(head, 0, "BM")) {
        return HeaderFormat::Bmp;
    }
    if (holds(head, 0, "GIF87a") || holds(head, 0, "GIF89a")) {
        return HeaderFormat::Gif;
    }
    // Here too sv matters: a plain "MM\0*" would stop after "MM" and take in any file that starts
    // with those letters.
    if (holds(head, 0, "II*\0"sv) || holds(head, 0, "MM\0*"sv) || holds(head, 0, "II+\0"sv) ||
        holds(head, 0, "MM\0+"sv)) {
        return HeaderFormat::Tiff;
    }
    if (holds(head, 0, "RIFF") && holds(head, 8, "WEBP")) {
        return HeaderFormat::Webp;
    }
    if (holds(head, 0, "\xFF\x0A") || isJxlContainer(head)) {
        return HeaderFormat::Jxl;
    }
    if (isHeif(head)) {
        return HeaderFormat::Heif;
    }
    return std::nullopt;
}

const PictureFormat* recognisedPictureFormat(std::span<const std::uint8_t> head) {
    const std::optional<HeaderFormat> content = recognisedFormat(head);
    if (!content) {
        return nullptr;
    }
    // The major brand picks the row. A file known only by a compatible brand finds none here and
    // gets the table's first row with HEIF content.
    if (*content == HeaderFormat::Heif) {
        if (const PictureFormat* major = heifRowAt(head, 8)) {
            return major;
        }
    }
    for (const PictureFormat& format : pictureFormats()) {
        if (format.input && format.input->content == *content) {
            return &format;
        }
    }
    return nullptr;
}

} // namespace plexmont
