/*
 * Makes JPEG XL test files in two ways. jxlCodestreamStart writes a header bit by bit with no
 * picture behind it, so that a few bytes can claim any size the fields allow. encodedJxl has cjxl
 * code a real picture, which craftedJxls then cuts, flips or relabels, changing single header
 * fields through bitsAt and setBitsAt. jxlBox, jxlParts and jxlContainer wrap a codestream into
 * the boxed form of the format. Fields inside the codestream are packed from the lowest bit, while
 * box sizes and part numbers are big-endian.
 */
#include "craftedjxl.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cmath>
#include <stdexcept>

namespace plexmont::test {

namespace {

// Bits least significant first, as the codestream packs its fields.
class BitWriter {
public:
    // A new byte is opened whenever the bits so far fill whole bytes, so fields run across byte
    // borders without padding. 0x0aff in 16 bits comes out as ff 0a.
    void put(std::uint64_t value, int count) {
        for (int k = 0; k < count; ++k, ++bits_) {
            if (bits_ % 8 == 0) {
                bytes_.append('\0');
            }
            if ((value >> k) & 1u) {
                bytes_[bytes_.size() - 1] =
                    static_cast<char>(bytes_.back() | static_cast<char>(1u << (bits_ % 8)));
            }
        }
    }
    void flag(bool on) { put(on ? 1 : 0, 1); }
    QByteArray bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    // Counts all bits written; its remainder by 8 is the next free place in the last byte.
    int bits_ = 0;
};

// The size forms: 9, 13, 18 or 30 bits after an offset of 1.
void putSide(BitWriter& out, std::uint64_t side) {
    const int widths[] = {9, 13, 18, 30};
    for (std::uint64_t selector = 0; selector < 4; ++selector) {
        // Takes the shortest form that holds side - 1. For 600, 599 does not fit 9 bits, so
        // selector 1 and 13 bits are used. A side of 0 wraps round to a huge value and ends in the
        // exception.
        if (side - 1 < (std::uint64_t(1) << widths[selector])) {
            out.put(selector, 2);
            out.put(side - 1, widths[selector]);
            return;
        }
    }
    throw std::invalid_argument("no JPEG XL side is that large");
}

// Whole-number depths of 8, 10 and 12 have selectors 0, 1 and 2; another depth takes selector 3
// and is stored less one, 16 as 15. Float samples are written as 32 bits with 8 exponent bits
// whatever the value of bits.
void putBitDepth(BitWriter& out, int bits, bool floatSamples) {
    out.flag(floatSamples);
    if (floatSamples) {
        out.put(0, 2); // 32 bits
        out.put(8 - 1, 4);
    } else if (bits == 8 || bits == 10 || bits == 12) {
        out.put(static_cast<std::uint64_t>((bits - 8) / 2), 2);
    } else {
        out.put(3, 2);
        out.put(static_cast<std::uint64_t>(bits - 1), 6);
    }
}

QByteArray u32be(std::uint32_t value) {
    QByteArray bytes(4, '\0');
    for (int k = 0; k < 4; ++k) {
        bytes[k] = static_cast<char>(value >> (24 - 8 * k));
    }
    return bytes;
}

// Both files live in a temporary folder, so the result is read into memory before returning. A
// missing cjxl, a run of over two minutes or an exit code other than 0 raises an error with what
// cjxl printed.
QByteArray runCjxl(const QImage& image, const QStringList& options) {
    const QTemporaryDir folder;
    // PPM for opaque pictures: a large noisy PNG would take longer to write than to code.
    const QString source = folder.filePath(image.hasAlphaChannel() ? "source.png" : "source.ppm");
    const QString coded = folder.filePath("coded.jxl");
    if (!image.save(source)) {
        throw std::runtime_error("the picture for cjxl cannot be written");
    }
    QProcess cjxl;
    cjxl.setProcessChannelMode(QProcess::MergedChannels);
    cjxl.start("cjxl", options + QStringList{source, coded});
    if (!cjxl.waitForFinished(120000) || cjxl.exitStatus() != QProcess::NormalExit ||
        cjxl.exitCode() != 0) {
        throw std::runtime_error("cjxl failed: " + cjxl.readAll().toStdString());
    }
    QFile file(coded);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cjxl wrote nothing");
    }
    return file.readAll();
}

// The bits of bytes from `from`, count of them, least significant first.
std::uint64_t bitsAt(const QByteArray& bytes, int from, int count) {
    // Positions count bits from the start of the file, in the order BitWriter writes them: bit 19
    // is bit 3 of byte 2.
    std::uint64_t value = 0;
    for (int k = 0; k < count; ++k) {
        const int at = from + k;
        value |= std::uint64_t((static_cast<std::uint8_t>(bytes[at / 8]) >> (at % 8)) & 1u) << k;
    }
    return value;
}

// Changes these bits only; neighbouring fields in the same bytes keep their values.
void setBitsAt(QByteArray& bytes, int from, int count, std::uint64_t value) {
    for (int k = 0; k < count; ++k) {
        const int at = from + k;
        const auto mask = static_cast<std::uint8_t>(1u << (at % 8));
        auto byte = static_cast<std::uint8_t>(bytes[at / 8]);
        byte = ((value >> k) & 1u) ? (byte | mask) : (byte & ~mask);
        bytes[at / 8] = static_cast<char>(byte);
    }
}

} // namespace

// Fields have no markers between them, so a decoder finds each one only by its place, and the
// order here must be the format's own. The conditions matter as much: a field written when the
// bits before it say it is absent would shift all that follow.
QByteArray jxlCodestreamStart(const JxlFields& fields) {
    BitWriter out;
    out.put(0x0aff, 16);
    out.flag(fields.small);
    if (fields.small) {
        // The small form stores a side in units of 8, less one, so it fits only multiples of 8
        // from 8 to 256: 64 becomes 7.
        out.put(fields.height / 8 - 1, 5);
    } else {
        putSide(out, fields.height);
    }
    out.put(static_cast<std::uint64_t>(fields.ratio), 3);
    // With a ratio other than 0 the width follows from the height and fields.width is not used.
    if (fields.ratio == 0) {
        if (fields.small) {
            out.put(fields.width / 8 - 1, 5);
        } else {
            putSide(out, fields.width);
        }
    }
    const bool extraFields = fields.orientation != 1 || fields.animated;
    const bool allDefault =
        !extraFields && fields.bitDepth == 8 && !fields.floatSamples && fields.extraChannels == 0;
    // A single set bit replaces all the metadata when nothing departs from the defaults.
    out.flag(allDefault);
    if (!allDefault) {
        out.flag(extraFields);
        if (extraFields) {
            out.put(static_cast<std::uint64_t>(fields.orientation - 1), 3);
            out.flag(false); // no intrinsic size
            out.flag(false); // no preview
            out.flag(fields.animated);
            if (fields.animated) {
                out.put(0, 2); // 100 ticks a second
                out.put(0, 2); // over 1
                out.put(0, 2); // looping for ever
                out.flag(false);
            }
        }
        putBitDepth(out, fields.bitDepth, fields.floatSamples);
        out.flag(true); // 16-bit buffers suffice
        // None and one have selectors of their own. From 2 to 17 the count is stored less two in 4
        // bits, so 5 becomes 3.
        if (fields.extraChannels <= 1) {
            out.put(static_cast<std::uint64_t>(fields.extraChannels), 2);
        } else {
            out.put(2, 2);
            out.put(static_cast<std::uint64_t>(fields.extraChannels - 2), 4);
        }
        for (int k = 0; k < fields.extraChannels; ++k) {
            out.flag(false);                          // not all defaults
            out.put(fields.alphaChannels ? 0 : 1, 2); // alpha or depth
            putBitDepth(out, 8, false);
            out.put(0, 2); // no subsampling
            out.put(1, 2); // a name of 3 bytes in 4 bits
            out.put(3, 4);
            for (const char c : {'e', 'c', 'x'}) {
                out.put(static_cast<std::uint8_t>(c), 8);
            }
            // Alpha alone has this further bit, which tells whether colours are premultiplied; for
            // a depth channel it must be left out.
            if (fields.alphaChannels) {
                out.flag(false);
            }
        }
    }
    // The zeros give a decoder something to read after the header. For 1,000,000 x 1,000,000 the
    // fields take 85 bits, which is 11 bytes, and 35 with the zeros.
    return out.bytes() + QByteArray(24, '\0');
}

QByteArray jxlBox(const char* type, const QByteArray& content) {
    return u32be(static_cast<std::uint32_t>(8 + content.size())) + QByteArray(type, 4) + content;
}

QByteArray jxlContainer(const std::vector<QByteArray>& boxes) {
    // Lengths are given because the literals contain zero bytes, at which a plain conversion would
    // stop.
    QByteArray file = QByteArray("\0\0\0\x0cJXL \r\n\x87\n", 12) +
                      jxlBox("ftyp", QByteArray("jxl \0\0\0\0jxl ", 12));
    for (const QByteArray& box : boxes) {
        file += box;
    }
    return file;
}

// The cuts are byte offsets in rising order, and n of them make n + 1 parts. Each part begins with
// its number, and the last has the top bit set: {10, 300} gives parts numbered 0, 1 and
// 0x80000002.
std::vector<QByteArray> jxlParts(const QByteArray& codestream, const std::vector<int>& cuts) {
    std::vector<QByteArray> parts;
    int from = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const int to = k < cuts.size() ? cuts[k] : static_cast<int>(codestream.size());
        const std::uint32_t index =
            static_cast<std::uint32_t>(k) | (k == cuts.size() ? 0x80000000u : 0u);
        parts.push_back(jxlBox("jxlp", u32be(index) + codestream.mid(from, to - from)));
        from = to;
    }
    return parts;
}

// Slow waves and ramps with noise from -12 to 11 on top give a picture that is neither flat nor
// pure noise. The ramps reach 0 and come close to 255, so their sums are clamped to stay within a
// byte.
QByteArray encodedJxl(int width, int height, const QStringList& options, unsigned seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(random.bounded(24u)) - 12;
            const int wave = static_cast<int>(60 * std::sin(x / 37.0) * std::cos(y / 23.0));
            row[x] = qRgb(std::clamp(128 + wave + noise, 0, 255),
                          std::clamp(x * 255 / std::max(1, width) + noise, 0, 255),
                          std::clamp(y * 255 / std::max(1, height) - noise, 0, 255));
        }
    }
    return runCjxl(image, options);
}

std::vector<CraftedJxl> craftedJxls() {
    std::vector<CraftedJxl> files;
    files.push_back({"tiny-gigapixels.jxl",
                     jxlCodestreamStart({.width = 1'000'000, .height = 1'000'000}),
                     "a terapixel in a header of 35 bytes"});
    // Ratio 7 is 2:1, so the largest height the size form holds gives a width that no explicit
    // field could.
    files.push_back({"tiny-ratio.jxl", jxlCodestreamStart({.height = 1u << 30, .ratio = 7}),
                     "2^31 x 2^30 by the ratio form"});
    files.push_back(
        {"tiny-turned.jxl",
         jxlCodestreamStart(
             {.width = 100'000, .height = 300'000, .orientation = 6, .extraChannels = 1}),
         "30 gigapixels with alpha, turned a quarter"});

    // A real 600 x 600 picture: its height in the 13-bit form and its width as the ratio 1:1.
    const QByteArray real = encodedJxl(600, 600, {"-d", "1", "-e", "3"}, 5);
    // The edits below rely on fixed bit positions: bit 16 is the small flag, 17 and 18 the
    // height's selector, 19 to 31 the height, 32 to 34 the ratio. The value 2 means not small with
    // selector 1. Another layout would make them overwrite other fields.
    if (bitsAt(real, 16, 3) != 2 || bitsAt(real, 32, 3) != 1) {
        throw std::runtime_error("cjxl wrote another size header than expected");
    }
    QByteArray taller = real;
    setBitsAt(taller, 19, 13, 8192 - 1); // 8192 x 8192: 67 megapixels of groups that are not there
    files.push_back({"size-lies.jxl", taller, "8192 x 8192 over the data of 600 x 600"});
    QByteArray wider = real;
    setBitsAt(wider, 32, 3, 7); // 1200 x 600
    files.push_back({"ratio-lies.jxl", wider, "twice as wide as its groups"});

    const QByteArray cutTooLong = jxlContainer({jxlBox("jxlc", real)});
    QByteArray tooLong = cutTooLong;
    // The jxlc box is last, so its size field starts 8 bytes before the codestream.
    tooLong.replace(tooLong.size() - real.size() - 8, 4, u32be(real.size() + 8 + 100'000));
    files.push_back({"box-past-the-end.jxl", tooLong, "a jxlc box 100 KB longer than the file"});
    QByteArray tooShort = cutTooLong;
    // The box now covers 40 bytes of codestream, and a reader going on from its end meets coded
    // data where a box header should be.
    tooShort.replace(tooShort.size() - real.size() - 8, 4, u32be(8 + 40));
    files.push_back({"box-ends-early.jxl", tooShort, "a jxlc box that ends inside the header"});
    std::vector<QByteArray> parts = jxlParts(real, {10, 300});
    // The numbers travel with the parts, so the file can be seen to be out of order.
    std::swap(parts[0], parts[1]);
    files.push_back({"parts-out-of-order.jxl", jxlContainer(parts), "jxlp parts 1, 0, 2"});
    files.push_back({"no-codestream.jxl", jxlContainer({jxlBox("Exif", QByteArray(64, '\0'))}),
                     "a container without a codestream"});

    files.push_back({"cut-in-header.jxl", real.left(6), "the size header only"});
    files.push_back({"cut-in-groups.jxl", real.left(real.size() / 8),
                     "the file ends in its first groups", true});
    QByteArray flippedSize = real;
    // Byte 3 holds the upper eight bits of the height: 599 becomes 7607, so the header says 7608 x
    // 7608.
    flippedSize[3] = static_cast<char>(flippedSize[3] ^ 0xff);
    files.push_back({"flipped-size.jxl", flippedSize, "a flipped byte in the size header"});
    QByteArray flippedToc = real;
    // The size header ends in byte 4, so the picture still claims its true 600 x 600.
    for (int k = 12; k < 24; ++k) {
        flippedToc[k] = static_cast<char>(flippedToc[k] ^ 0xff);
    }
    files.push_back({"flipped-toc.jxl", flippedToc, "flipped bytes in the frame header"});
    return files;
}

// Ends at the first file that cannot be opened or written in full; those before it stay in the
// folder, which must exist.
bool writeCraftedJxls(const QString& folder) {
    for (const CraftedJxl& crafted : craftedJxls()) {
        QFile file(QDir(folder).filePath(crafted.name));
        if (!file.open(QIODevice::WriteOnly) || file.write(crafted.bytes) != crafted.bytes.size()) {
            return false;
        }
    }
    return true;
}

} // namespace plexmont::test
