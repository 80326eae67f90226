#include "testpictures.h"

#include "testpaths.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <cstdint>
#include <gtest/gtest.h>

namespace plexmont::test {

void runConverter(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(converterPath(), arguments);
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
    jpeg.insert(2, QByteArray(exif, sizeof exif));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
}

namespace {

std::uint32_t crc32(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

QByteArray bigEndian(std::uint32_t value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    }
    return bytes;
}

QByteArray pngChunk(const char* type, const QByteArray& data) {
    const QByteArray typed = QByteArray(type) + data;
    return bigEndian(static_cast<std::uint32_t>(data.size())) + typed + bigEndian(crc32(typed));
}

} // namespace

void makeDeclaredHugePng(const QString& path, int width, int height) {
    QByteArray header = bigEndian(static_cast<std::uint32_t>(width)) +
                        bigEndian(static_cast<std::uint32_t>(height));
    header += QByteArray("\x08\x00\x00\x00\x00", 5); // 8-bit grey, no interlace
    // Ten rows of black: filter byte 0 and the pixels. qCompress puts four bytes of length before
    // the zlib stream.
    const QByteArray rows(10 * (static_cast<qsizetype>(width) + 1), '\0');
    const QByteArray data = qCompress(rows, 9).mid(4);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
               pngChunk("IDAT", data) + pngChunk("IEND", {}));
}

} // namespace plexmont::test
