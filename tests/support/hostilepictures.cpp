#include "hostilepictures.h"

#include "pngbytes.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <random>
#include <zlib.h>

namespace plexmont::test {

namespace {

constexpr std::int64_t Megabyte = 1024 * 1024;

// A zlib stream that inflates to prefix and then count bytes of fill. The fill is one deflated
// block of a megabyte repeated, byte-aligned by a sync flush and referring only to itself, so
// that a stream of a gigabyte is made in milliseconds.
QByteArray inflatingStream(const QByteArray& prefix, char fill, std::int64_t count) {
    const auto rawDeflate = [](const QByteArray& input) {
        z_stream stream{};
        deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        QByteArray output(static_cast<qsizetype>(deflateBound(&stream, input.size()) + 16), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        deflate(&stream, Z_SYNC_FLUSH);
        output.resize(static_cast<qsizetype>(stream.total_out));
        deflateEnd(&stream);
        return output;
    };
    const std::int64_t blockBytes = std::min(count, Megabyte);
    const QByteArray block(static_cast<qsizetype>(blockBytes), fill);
    const QByteArray deflatedBlock = rawDeflate(block);
    const auto blockSum = adler32(1, reinterpret_cast<const Bytef*>(block.constData()),
                                  static_cast<uInt>(block.size()));

    QByteArray stream("\x78\xDA", 2);
    uLong sum = adler32(1, reinterpret_cast<const Bytef*>(prefix.constData()),
                        static_cast<uInt>(prefix.size()));
    if (!prefix.isEmpty()) {
        stream += rawDeflate(prefix);
    }
    for (std::int64_t done = 0; done + blockBytes <= count && blockBytes > 0; done += blockBytes) {
        stream += deflatedBlock;
        sum = adler32_combine(sum, blockSum, static_cast<z_off_t>(blockBytes));
    }
    // A final empty block with fixed codes, then the checksum.
    stream += QByteArray("\x03\x00", 2);
    return stream + bigEndian32(static_cast<std::uint32_t>(sum));
}

QByteArray pngFile(const QByteArray& header, const QByteArray& chunks) {
    return pngSignature() + pngChunk("IHDR", header) + chunks + pngChunk("IEND", {});
}

// A 16 x 16 RGB picture's IDAT: a few colours, as a real small picture has.
QByteArray smallPictureData() {
    QByteArray rows;
    for (int y = 0; y < 16; ++y) {
        rows.append('\0');
        for (int x = 0; x < 16; ++x) {
            rows.append(static_cast<char>(x * 16));
            rows.append(static_cast<char>(y * 16));
            rows.append(static_cast<char>(128));
        }
    }
    return pngChunk("IDAT", qCompress(rows).mid(4));
}

QByteArray textChunks(int chunks, std::int64_t inflated) {
    const QByteArray chunk =
        pngChunk("zTXt", QByteArray("Comment\0\0", 9) + inflatingStream({}, ' ', inflated));
    QByteArray all;
    all.reserve(chunk.size() * chunks);
    for (int i = 0; i < chunks; ++i) {
        all += chunk;
    }
    return pngFile(pngHeader(16, 16, 8, 2), all + smallPictureData());
}

QByteArray endlessChunk() {
    // The length says 2^31 - 1; the file ends 15 bytes into the data: 56 bytes in all.
    return pngSignature() + pngChunk("IHDR", pngHeader(16, 16, 8, 2)) + bigEndian32(0x7FFFFFFF) +
           QByteArray("tEXtComment\0endless", 19);
}

QByteArray declaredPng(std::int64_t inflated) {
    // The first rows of a 30000 x 30000 RGB picture, all black.
    return pngFile(pngHeader(30000, 30000, 8, 2),
                   pngChunk("IDAT", inflatingStream({}, '\0', inflated)));
}

// Photo-like noise: smooth shades with grain, which JPEG and deflate cannot squeeze to nothing.
QImage noisePicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> grain(-24, 24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto channel = [&](int base) { return std::clamp(base + grain(random), 0, 255); };
            image.setPixel(x, y,
                           qRgb(channel(x * 255 / width), channel(y * 255 / height),
                                channel(128 + ((x + y) % 64) - 32)));
        }
    }
    return image;
}

QByteArray jpegOf(const QImage& image, bool progressive, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A real JPEG of about 20 KB whose frame header then says 30000 x 30000.
QByteArray declaredJpeg() {
    QByteArray jpeg = jpegOf(noisePicture(192, 192), false, 92);
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame >= 0) {
        // Length (2), precision (1), then height and width.
        const QByteArray sides = bigEndian32(30000).mid(2) + bigEndian32(30000).mid(2);
        jpeg.replace(frame + 5, 4, sides);
    }
    return jpeg;
}

QByteArray largeHeaderBmp() {
    // 14-byte file header and 40-byte info header: 30000 x 30000 at 24 bits, the pixels from
    // byte 54, of which the file holds 4 KB.
    QByteArray bmp(54, '\0');
    const auto put32 = [&](int at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bmp[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54 + 30000u * 90000u);
    put32(10, 54);
    put32(14, 40);
    put32(18, 30000);
    put32(22, 30000);
    bmp[26] = 1;
    bmp[28] = 24;
    return bmp + QByteArray(4096, '\x40');
}

QByteArray iccpBomb(std::int64_t inflated) {
    // A profile header whose length says a gigabyte, followed by nothing but zeros.
    QByteArray profileHeader(132, '\0');
    profileHeader.replace(0, 4, bigEndian32(0x40000000));
    return pngFile(pngHeader(16, 16, 8, 2),
                   pngChunk("iCCP", QByteArray("icc\0\0", 5) +
                                        inflatingStream(profileHeader, '\0', inflated)) +
                       smallPictureData());
}

QByteArray overInflating(std::int64_t inflated) {
    // 64 rows of 64 grey pixels need 4,160 bytes; the stream goes on far beyond them.
    return pngFile(pngHeader(64, 64, 8, 0), pngChunk("IDAT", inflatingStream({}, '\0', inflated)));
}

// Rows of the picture as PNG's raw data (filter byte 0), all of them or those of one Adam7 pass.
QByteArray rawRows(const QImage& image, int x0, int dx, int y0, int dy) {
    QByteArray rows;
    for (int y = y0; y < image.height(); y += dy) {
        if (x0 >= image.width()) {
            break;
        }
        rows.append('\0');
        for (int x = x0; x < image.width(); x += dx) {
            const QRgb pixel = image.pixel(x, y);
            rows.append(static_cast<char>(qRed(pixel)));
            rows.append(static_cast<char>(qGreen(pixel)));
            rows.append(static_cast<char>(qBlue(pixel)));
        }
    }
    return rows;
}

// Every kind, with textChunkCount text chunks and the bombs inflating to bombBytes.
std::vector<HostilePicture> hostileKinds(int textChunkCount, std::int64_t bombBytes) {
    return {
        {QStringLiteral("text-chunks.png"), textChunks(textChunkCount, Megabyte)},
        {QStringLiteral("endless-chunk.png"), endlessChunk()},
        {QStringLiteral("declares-30000.png"), declaredPng(20 * Megabyte)},
        {QStringLiteral("declares-30000.jpg"), declaredJpeg()},
        {QStringLiteral("large-header.bmp"), largeHeaderBmp()},
        {QStringLiteral("iccp-bomb.png"), iccpBomb(bombBytes)},
        {QStringLiteral("over-inflating.png"), overInflating(bombBytes)},
    };
}

} // namespace

std::vector<HostilePicture> hostilePictures() {
    return hostileKinds(2000, 1024 * Megabyte);
}

std::vector<HostilePicture> smallHostilePictures() {
    return hostileKinds(64, 64 * Megabyte);
}

QByteArray goodJpeg(bool progressive) {
    return jpegOf(noisePicture(320, 240), progressive, 90);
}

QByteArray goodPng(bool interlaced) {
    const QImage image = noisePicture(320, 240);
    QByteArray raw;
    if (interlaced) {
        // Adam7: each pass's starting column and row and their steps.
        constexpr int Passes[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                      {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
        for (const auto& pass : Passes) {
            raw += rawRows(image, pass[0], pass[1], pass[2], pass[3]);
        }
    } else {
        raw = rawRows(image, 0, 1, 0, 1);
    }
    // Several IDAT chunks of 16 KB, as encoders write them.
    const QByteArray stream = qCompress(raw, 6).mid(4);
    QByteArray chunks;
    for (qsizetype at = 0; at < stream.size(); at += 16384) {
        chunks += pngChunk("IDAT", stream.mid(at, 16384));
    }
    return pngFile(pngHeader(320, 240, 8, 2, interlaced), chunks);
}

} // namespace plexmont::test
