/*
 * Makes picture files and EXIF bytes for tests, and runs the converter program. Qt encodes the
 * ordinary pictures. Metadata that needs exact bytes is spliced in afterwards at fixed offsets:
 * behind the two-byte SOI of a JPEG, or behind IHDR in a PNG. The block from exifDateBlock is a
 * payload that makeJpegWithApp1 can wrap in a segment, while embedColorProfile rewrites a picture
 * that must already exist. In the void helpers a failed ASSERT leaves only the helper, so the
 * calling test runs on unless it checks for the failure.
 */
#include "testpictures.h"

#include "pngbytes.h"
#include "testpaths.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <vector>

namespace plexmont::test {

void runConverter(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(converterPath(), arguments);
    // Also false when the program could not be started, not just after the two minutes.
    ASSERT_TRUE(process.waitForFinished(120000)) << "the converter did not finish";
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
}

void makeOrientedJpeg(const QString& path, int orientation, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height() / 2; ++y) {
        for (int x = 0; x < size.width() / 2; ++x) {
            image.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    QByteArray jpeg;
    {
        // The buffer writes into jpeg, so its scope ends before the bytes are edited below.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "JPG", 100));
    }
    // APP1 "Exif": a big-endian TIFF header and one IFD entry, Orientation (0x0112) SHORT.
    const char exif[] = {
        '\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0,
        'M',    'M',    0, 42, 0,   0,   0,   8,   0, 1,
        '\x01', '\x12', 0, 3,  0,   0,   0,   1,   0, static_cast<char>(orientation),
        0,      0,      0, 0,  0,   0};
    // The segment's length, 34, counts itself but not the marker: 2 + 6 for the Exif mark + 8 for
    // the TIFF header + 2 + 12 + 4 for the directory. The SHORT stands in the first two bytes of
    // its four-byte value field, with two zeros after it.
    jpeg.insert(2, QByteArray(exif, sizeof exif));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
}

namespace {

// Numbers in the block's byte order, appended.
class TiffWriter {
public:
    explicit TiffWriter(bool bigEndian) : bigEndian_(bigEndian) {}

    void u16(std::uint32_t value) { put(value, 2); }
    void u32(std::uint32_t value) { put(value, 4); }
    // An IFD entry whose value lies at offset.
    void entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    }

    QByteArray bytes;

private:
    void put(std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            // For 0x0132 in two bytes, big-endian shifts by 8 then 0 and gives 01 32;
            // little-endian shifts by 0 then 8 and gives 32 01.
            const int shift = bigEndian_ ? 8 * (size - 1 - i) : 8 * i;
            bytes.append(static_cast<char>((value >> shift) & 0xFF));
        }
    }

    bool bigEndian_;
};

} // namespace

QByteArray exifDateBlock(bool bigEndian, const QByteArray& dateTimeOriginal,
                         const QByteArray& dateTime) {
    constexpr std::uint16_t AsciiType = 2;
    constexpr std::uint16_t LongType = 4;
    const bool hasOriginal = !dateTimeOriginal.isEmpty();
    const bool hasDate = !dateTime.isEmpty();
    const std::uint32_t firstEntries = (hasOriginal ? 1 : 0) + (hasDate ? 1 : 0);
    const std::uint32_t firstIfd = 8;
    // Offsets count from the byte order mark, not from the Exif prefix added at the end. A
    // directory takes 2 bytes of count, 12 an entry and 4 for the next directory's offset. With
    // both dates of 19 characters, exifIfd is 8 + 2 + 24 + 4 = 38, data is 38 + 18 = 56, and the
    // original date lies at 56 + 20 = 76.
    const std::uint32_t exifIfd = firstIfd + 2 + 12 * firstEntries + 4;
    const std::uint32_t data = exifIfd + (hasOriginal ? 2 + 12 + 4 : 0);
    const auto length = [](const QByteArray& text) {
        return static_cast<std::uint32_t>(text.size() + 1);
    };

    TiffWriter tiff(bigEndian);
    tiff.bytes = bigEndian ? QByteArray("MM") : QByteArray("II");
    tiff.u16(42);
    tiff.u32(firstIfd);
    tiff.u16(firstEntries);
    // TIFF wants a directory's entries in ascending tag order, so 0x0132 comes before 0x8769.
    if (hasDate) {
        tiff.entry(0x0132, AsciiType, length(dateTime), data);
    }
    if (hasOriginal) {
        tiff.entry(0x8769, LongType, 1, exifIfd);
    }
    tiff.u32(0);
    if (hasOriginal) {
        tiff.u16(1);
        tiff.entry(0x9003, AsciiType, length(dateTimeOriginal),
                   data + (hasDate ? length(dateTime) : 0));
        tiff.u32(0);
    }
    // The texts must follow in the order the offsets assumed, DateTime first, each with the NUL
    // that length() counted.
    if (hasDate) {
        tiff.bytes += dateTime + '\0';
    }
    if (hasOriginal) {
        tiff.bytes += dateTimeOriginal + '\0';
    }
    return QByteArray("Exif\0\0", 6) + tiff.bytes;
}

void makeJpegWithApp1(const QString& path, const QByteArray& payload) {
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "JPG"));
    }
    const auto length = static_cast<std::uint32_t>(payload.size() + 2);
    // The length field has 16 bits and counts its own two, which leaves at most 65533 bytes of
    // payload.
    ASSERT_LE(length, 0xFFFFu);
    QByteArray segment("\xFF\xE1", 2);
    segment.append(static_cast<char>(length >> 8));
    segment.append(static_cast<char>(length & 0xFF));
    jpeg.insert(2, segment + payload);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
}

void embedColorProfile(const QString& path, const QByteArray& profile) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\x89PNG")) {
        // Signature and IHDR: 8 + 25 bytes. The profile's name, compression method 0 and the
        // zlib stream (qCompress puts four bytes of length before it).
        const QByteArray data = QByteArray("icc\0\0", 5) + qCompress(profile).mid(4);
        bytes.insert(33, pngChunk("iCCP", data));
    } else {
        ASSERT_TRUE(bytes.startsWith("\xFF\xD8")) << path.toStdString();
        // Keeps the 14-byte header, the profile and the length field within one segment's 16-bit
        // length.
        ASSERT_LT(profile.size(), 65000);
        // "ICC_PROFILE", then this segment's number and the count of segments, one here.
        const QByteArray payload = QByteArray("ICC_PROFILE\0\x01\x01", 14) + profile;
        const auto length = static_cast<std::uint32_t>(payload.size() + 2);
        bytes.insert(2, QByteArray("\xFF\xE2", 2) + bigEndian32(length).mid(2) + payload);
    }
    // Reading left the position at the end. The new bytes are longer than the old, so writing from
    // the start covers the whole file.
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString solidPicture(const QString& path, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // ASSERT needs a void function; EXPECT records the failure and the path is still returned.
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

void makeDeclaredHugePng(const QString& path, int width, int height) {
    const QByteArray header =
        pngHeader(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 8, 0);
    // Ten rows of black: filter byte 0 and the pixels. qCompress puts four bytes of length before
    // the zlib stream.
    const QByteArray rows(10 * (static_cast<qsizetype>(width) + 1), '\0');
    const QByteArray data = qCompress(rows, 9).mid(4);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.write(pngSignature() + pngChunk("IHDR", header) + pngChunk("IDAT", data) +
               pngChunk("IEND", {}));
}

QByteArray arithmeticJpeg(int width, int height) {
    jpeg_compress_struct compress{};
    jpeg_error_mgr errors{};
    compress.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compress);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compress, &bytes, &size);
    compress.image_width = static_cast<JDIMENSION>(width);
    compress.image_height = static_cast<JDIMENSION>(height);
    compress.input_components = 1;
    compress.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&compress);
    // Set after jpeg_set_defaults, which would overwrite it; the defaults in turn depend on the
    // colour space set before them.
    compress.arith_code = TRUE;
    jpeg_start_compress(&compress, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width), 128);
    JSAMPROW rows[] = {row.data()};
    // Each call advances next_scanline by the row it takes; the same grey row serves the whole
    // height.
    while (compress.next_scanline < compress.image_height) {
        jpeg_write_scanlines(&compress, rows, 1);
    }
    jpeg_finish_compress(&compress);
    jpeg_destroy_compress(&compress);
    // The output pointer and size are final only after jpeg_finish_compress. The buffer is
    // libjpeg's malloc, which jpeg_destroy_compress leaves to the caller, so it is copied here and
    // then freed.
    QByteArray result(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    std::free(bytes);
    return result;
}

} // namespace plexmont::test
