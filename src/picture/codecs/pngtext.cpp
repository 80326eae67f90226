/*
 * Walks the chunks of a PNG held in memory and collects the text entries whose keys the caller
 * named. pngTextValues steps from chunk to chunk by their stated lengths, checks each length
 * against the bytes left, and hands text chunks to textOf, which splits key from value and calls
 * inflated for compressed ones. A text chunk that cannot be read is passed over and the walk goes
 * on, while a length that overruns the data ends it with what was found so far.
 */
#include "picture/codecs/pngtext.h"

#include "picture/formatrecognition.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <optional>
#include <zlib.h>

namespace plexmont {

namespace {

constexpr int MostChunks = 256;
constexpr std::size_t LongestValue = 8192;

// PNG stores its numbers high byte first: the bytes 0, 0, 1, 2 give 258. The caller must have four
// bytes to read.
std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// A zlib stream inflated up to LongestValue bytes; nothing when it is damaged or longer.
std::optional<QByteArray> inflated(std::span<const std::uint8_t> data) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return std::nullopt;
    }
    // The one byte beyond the limit tells a value that just fits from one that is too long: 8192
    // bytes end the stream with room to spare, 8193 fill the buffer and are refused below.
    QByteArray out(static_cast<qsizetype>(LongestValue) + 1, Qt::Uninitialized);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH asks for the whole stream in one call, so a stream cut short or too big for the
    // buffer does not come back as Z_STREAM_END.
    const int result = inflate(&stream, Z_FINISH);
    const std::size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END || produced > LongestValue) {
        return std::nullopt;
    }
    out.truncate(static_cast<qsizetype>(produced));
    return out;
}

// A chunk's key and the text after it, or nothing for a chunk that holds no readable text.
std::optional<std::pair<QString, QString>> textOf(const char* type,
                                                  std::span<const std::uint8_t> data) {
    // In all three kinds of chunk the key runs up to the first zero byte.
    const auto end = std::find(data.begin(), data.end(), std::uint8_t(0));
    if (end == data.end()) {
        return std::nullopt;
    }
    const QString key = QString::fromLatin1(reinterpret_cast<const char*>(data.data()),
                                            static_cast<qsizetype>(end - data.begin()));
    std::span<const std::uint8_t> rest =
        data.subspan(static_cast<std::size_t>(end - data.begin()) + 1);
    if (std::strcmp(type, "tEXt") == 0) {
        if (rest.size() > LongestValue) {
            return std::nullopt;
        }
        return std::pair{key, QString::fromLatin1(reinterpret_cast<const char*>(rest.data()),
                                                  static_cast<qsizetype>(rest.size()))};
    }
    if (std::strcmp(type, "zTXt") == 0) {
        // The byte after the key is the compression method, and 0 (deflate) is the only one PNG
        // defines.
        if (rest.empty() || rest[0] != 0) {
            return std::nullopt;
        }
        const std::optional<QByteArray> text = inflated(rest.subspan(1));
        if (!text) {
            return std::nullopt;
        }
        return std::pair{key, QString::fromLatin1(*text)};
    }
    // iTXt: compression flag and method, then a language tag and a translated key, each ended by
    // a zero byte, then UTF-8 text.
    if (rest.size() < 2) {
        return std::nullopt;
    }
    const bool compressed = rest[0] != 0;
    rest = rest.subspan(2);
    // Steps over the language tag and the translated key; either may be empty, and then only its
    // zero byte is skipped.
    for (int field = 0; field < 2; ++field) {
        const auto zero = std::find(rest.begin(), rest.end(), std::uint8_t(0));
        if (zero == rest.end()) {
            return std::nullopt;
        }
        rest = rest.subspan(static_cast<std::size_t>(zero - rest.begin()) + 1);
    }
    if (compressed) {
        const std::optional<QByteArray> text = inflated(rest);
        if (!text) {
            return std::nullopt;
        }
        return std::pair{key, QString::fromUtf8(*text)};
    }
    if (rest.size() > LongestValue) {
        return std::nullopt;
    }
    return std::pair{key, QString::fromUtf8(reinterpret_cast<const char*>(rest.data()),
                                            static_cast<qsizetype>(rest.size()))};
}

} // namespace

std::map<QString, QString> pngTextValues(std::span<const std::uint8_t> bytes,
                                         const QStringList& keys) {
    std::map<QString, QString> values;
    if (recognisedFormat(bytes) != HeaderFormat::Png) {
        return values;
    }
    std::size_t at = PngSignature.size();
    // The 12 bytes are a chunk's length, type and CRC, four each, so this is the smallest chunk
    // there can be.
    for (int chunk = 0; chunk < MostChunks && bytes.size() - at >= 12; ++chunk) {
        const std::uint32_t length = bigEndian32(bytes.data() + at);
        // Compared by subtraction, so that a huge length cannot wrap round; it also keeps at from
        // passing the end, which the unsigned subtraction in the loop's condition relies on.
        if (length > bytes.size() - at - 12) {
            break;
        }
        char type[5] = {};
        std::memcpy(type, bytes.data() + at + 4, 4);
        if (std::strcmp(type, "IDAT") == 0 || std::strcmp(type, "IEND") == 0) {
            break;
        }
        if (std::strcmp(type, "tEXt") == 0 || std::strcmp(type, "zTXt") == 0 ||
            std::strcmp(type, "iTXt") == 0) {
            // The first readable entry of a key wins; later ones with the same key are ignored.
            if (const auto text = textOf(type, bytes.subspan(at + 8, length));
                text && keys.contains(text->first) && !values.count(text->first)) {
                values.insert(*text);
            }
        }
        // A 13-byte IHDR at 8 puts the next chunk at 8 + 13 + 12 = 33.
        at += std::size_t(length) + 12;
    }
    return values;
}

} // namespace plexmont
