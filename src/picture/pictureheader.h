#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace plexmont {

class ByteSource;

enum class HeaderFormat { Png, Jpeg, Bmp, Gif, Tiff, Webp, Heif, Jxl };

// What a picture file says of itself before any pixel is decoded.
struct PictureHeader {
    HeaderFormat format = HeaderFormat::Png;
    // As stored in the file; a side beyond 2^31 - 1 (TIFF, HEIF, JPEG XL) reads as 2^31 - 1, so
    // pixels() cannot overflow and still refuses it.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // JPEG with EXIF orientation 5 to 8, JPEG XL with its orientation 5 to 8: upright, its sides
    // swap.
    bool quarterTurn = false;
    // What a JPEG XL's image metadata declares; the defaults for the other formats.
    bool alpha = false;
    int bitDepth = 8; // of its colour samples
    bool animated = false;
    // Why the file's own structure cannot make the picture it declares (a HEIF grid whose tiles
    // cannot make its canvas), in words that follow "it cannot be read: "; mostPixelsForBytes is
    // then 1, so that every check refuses it. Null for every other file.
    const char* contradiction = nullptr;
    // The most pixels this file's bytes could possibly encode in its format (mostpixels.h); 0
    // where the format sets no such bound.
    std::int64_t mostPixelsForBytes = 0;
    std::int64_t pixels() const { return width * height; }
};

// Reads only a bounded number of bytes (a few hundred KB at most, however the file is made) and
// never collects or inflates text or other metadata. Nothing for a file it does not recognise or a
// header it cannot make sense of (including width or height 0). Never throws.
std::optional<PictureHeader> readPictureHeader(const QString& path);
std::optional<PictureHeader> readPictureHeader(std::span<const std::uint8_t> bytes);
// The same over a file already open, for a caller that reads more of it in the same opening.
std::optional<PictureHeader> readPictureHeader(const ByteSource& source);

// Why the declared size is refused, or nothing: more pixels than the file's bytes can hold, or
// more than ceilingPixels (0: no ceiling).
enum class SizeRefusal { NotInFile, OverCeiling };
std::optional<SizeRefusal> refuseDeclaredSize(const PictureHeader& header,
                                              std::int64_t ceilingPixels);

} // namespace plexmont
