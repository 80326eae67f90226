// The one recogniser of a picture's format by its first bytes, which the header reader, the
// decoders, the cut-file check and the list share.
#include "picture/formatrecognition.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

// Hands over the bytes as a pointer and a length, so zeros inside the head count and a cut head is
// seen at its true size. An empty result means that no format was recognised.
std::optional<HeaderFormat> recognised(const QByteArray& head) {
    return recognisedFormat({reinterpret_cast<const std::uint8_t*>(head.constData()),
                             static_cast<std::size_t>(head.size())});
}

// The size is given because these literals hold zero bytes: a QByteArray made from the bare
// pointer would end at the first one.
QByteArray bytes(const char* text, int size) {
    return QByteArray(text, size);
}

// A file type box of these brands, its size as given or its own.
QByteArray fileType(const QByteArray& brands, int declaredSize = 0) {
    // The 8 covers the four size bytes and "ftyp", so 12 bytes of brands give 20. A declared size
    // changes only the number written, never the bytes that follow: 16 over 16 bytes of brands
    // ends the box after the first 8, leaving "mp41heic" outside.
    const int size = declaredSize > 0 ? declaredSize : 8 + brands.size();
    // The size is written big-endian, 20 as 00 00 00 14. The top byte is fixed at zero, so sizes
    // must stay below 2^24. Starting from a QByteArray makes each + append a byte, where char +
    // char would add numbers.
    return QByteArray(1, 0) + char(size >> 16) + char(size >> 8) + char(size) + "ftyp" + brands;
}

const QByteArray JxlSignature = bytes("\0\0\0\x0CJXL \r\n\x87\n", 12);

TEST(FormatRecognition, EachFormatByItsFirstBytesAndNothingElse) {
    const struct {
        const char* name;
        QByteArray head;
        // Written {} in the rows where nothing may be recognised.
        std::optional<HeaderFormat> format;
    } cases[] = {
        {"png", bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), HeaderFormat::Png},
        {"png cut in its signature", bytes("\x89PNG\r\n", 6), {}},
        {"jpeg", bytes("\xFF\xD8\xFF\xE0", 4), HeaderFormat::Jpeg},
        {"bmp", "BM6\0", HeaderFormat::Bmp},
        {"gif87a", "GIF87a", HeaderFormat::Gif},
        {"gif89a", "GIF89a", HeaderFormat::Gif},
        {"gif of another version", "GIF90a", {}},
        {"tiff, little-endian", bytes("II*\0", 4), HeaderFormat::Tiff},
        {"tiff, big-endian", bytes("MM\0*", 4), HeaderFormat::Tiff},
        {"bigtiff", bytes("II+\0", 4), HeaderFormat::Tiff},
        {"webp", bytes("RIFF\0\0\0\0WEBPVP8 ", 16), HeaderFormat::Webp},
        {"riff of another kind", bytes("RIFF\0\0\0\0AVI LIST", 16), {}},
        {"bare jpeg xl", bytes("\xFF\x0A\0\0", 4), HeaderFormat::Jxl},
        {"jpeg xl container", JxlSignature + fileType("jxl \0\0\0\0jxl "), HeaderFormat::Jxl},
        {"jpeg xl container cut after its signature", JxlSignature, HeaderFormat::Jxl},
        {"jpeg xl container cut in its file type",
         JxlSignature + bytes("\0\0\0\x14"
                              "ftyp",
                              8),
         HeaderFormat::Jxl},
        {"jpeg xl container without its file type",
         JxlSignature + fileType("jxl ").replace(4, 4, "ftyx"),
         {}},
        {"heic by its major brand", fileType(bytes("heic\0\0\0\0mif1", 12)), HeaderFormat::Heif},
        {"avif by its major brand", fileType(bytes("avif\0\0\0\0", 8)), HeaderFormat::Heif},
        // Each brand any decoder takes: the header reader once knew four of the nine.
        {"heif by a compatible brand", fileType(bytes("isom\0\0\0\0mp41iso2msf1", 20)),
         HeaderFormat::Heif},
        {"mp4", fileType(bytes("isom\0\0\0\0mp41iso2", 16)), {}},
        {"heif brand past its box", fileType(bytes("isom\0\0\0\0mp41heic", 16), 16), {}},
        {"text", "not a picture at all", {}},
        {"empty", QByteArray(), {}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message. EXPECT_EQ does not stop the loop, so one run reports
        // each failing row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recognised(c.head), c.format);
    }
}

} // namespace
} // namespace plexmont
