#include "picture/jxlheader.h"

#include "picture/headerparts.h"
#include "picture/mostpixels.h"

#include <algorithm>
#include <array>
#include <vector>

namespace plexmont {

namespace {

// Real headers take a few dozen bytes; a few hundred extra channels with long names still fit.
constexpr std::size_t MostHeaderBytes = 64 * 1024;

// Real containers hold a handful of boxes before the codestream (ftyp, jxll, Exif, xml, jumb).
constexpr int MostBoxes = 4096;

// The codestream's bits, least significant first within each byte.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t bits(int count) {
        std::uint32_t value = 0;
        for (int k = 0; k < count; ++k, ++at_) {
            if (at_ / 8 >= bytes_.size()) {
                throw ByteRangeError();
            }
            value |= std::uint32_t((bytes_[at_ / 8] >> (at_ % 8)) & 1u) << k;
        }
        return value;
    }
    bool flag() { return bits(1) != 0; }
    void skip(std::uint64_t count) {
        if (count > std::uint64_t(bytes_.size()) * 8 - at_) {
            throw ByteRangeError();
        }
        at_ += count;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t at_ = 0;
};

// One of a U32 field's four forms: a constant (bits 0) or bits read and an offset added.
struct Form {
    int bits = 0;
    std::uint32_t offset = 0;
};
constexpr Form value(std::uint32_t v) {
    return {0, v};
}

std::uint64_t u32(BitReader& in, Form a, Form b, Form c, Form d) {
    const Form forms[] = {a, b, c, d};
    const Form form = forms[in.bits(2)];
    return std::uint64_t(in.bits(form.bits)) + form.offset;
}

// The picture's size: small multiples of 8 in 5 bits, others in up to 30, and the width often
// as one of seven ratios to the height.
struct Sides {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

std::uint64_t ratioWidth(std::uint32_t ratio, std::uint64_t height) {
    switch (ratio) {
    case 1:
        return height;
    case 2:
        return height * 12 / 10;
    case 3:
        return height * 4 / 3;
    case 4:
        return height * 3 / 2;
    case 5:
        return height * 16 / 9;
    case 6:
        return height * 5 / 4;
    default:
        return height * 2;
    }
}

Sides readSize(BitReader& in) {
    const bool small = in.flag();
    const auto side = [&] {
        return small ? (std::uint64_t(in.bits(5)) + 1) * 8
                     : u32(in, {9, 1}, {13, 1}, {18, 1}, {30, 1});
    };
    Sides sides;
    sides.height = side();
    const std::uint32_t ratio = in.bits(3);
    sides.width = ratio == 0 ? side() : ratioWidth(ratio, sides.height);
    return sides;
}

// A preview's size, which only has to be passed over.
void skipPreviewSize(BitReader& in) {
    const bool div8 = in.flag();
    const auto side = [&] {
        if (div8) {
            u32(in, value(16), value(32), {5, 1}, {9, 33});
        } else {
            u32(in, {6, 1}, {8, 65}, {10, 321}, {12, 1345});
        }
    };
    side();
    if (in.bits(3) == 0) {
        side();
    }
}

// The bits a sample, or nothing for a depth no decoder takes.
std::optional<int> readBitDepth(BitReader& in) {
    if (!in.flag()) {
        const std::uint64_t bits = u32(in, value(8), value(10), value(12), {6, 1});
        return bits <= 31 ? std::optional<int>(static_cast<int>(bits)) : std::nullopt;
    }
    const std::uint64_t bits = u32(in, value(32), value(16), value(24), {6, 1});
    const std::uint64_t exponent = in.bits(4) + 1u;
    if (bits > 32 || exponent < 2 || exponent > 8 || bits < exponent + 3 ||
        bits - exponent - 1 > 23) {
        return std::nullopt;
    }
    return static_cast<int>(bits);
}

enum class ChannelType : std::uint64_t { Alpha = 0, SpotColor = 2, ColorFilterArray = 5 };
constexpr std::uint64_t LastChannelType = 16;

// One extra channel's description; whether it is alpha, or nothing where it does not hold
// together.
std::optional<bool> readExtraChannel(BitReader& in) {
    if (in.flag()) {
        return true; // all defaults: 8-bit alpha
    }
    const std::uint64_t type = u32(in, value(0), value(1), {4, 2}, {6, 18});
    if (type > LastChannelType || !readBitDepth(in)) {
        return std::nullopt;
    }
    u32(in, value(0), value(3), value(4), {3, 1});             // its subsampling
    in.skip(u32(in, value(0), {4, 0}, {5, 16}, {10, 48}) * 8); // its name
    switch (static_cast<ChannelType>(type)) {
    case ChannelType::Alpha:
        in.skip(1); // premultiplied or not
        break;
    case ChannelType::SpotColor:
        in.skip(4 * 16); // its colour and strength, half floats
        break;
    case ChannelType::ColorFilterArray:
        u32(in, value(1), {2, 0}, {4, 3}, {8, 19});
        break;
    }
    return static_cast<ChannelType>(type) == ChannelType::Alpha;
}

std::optional<PictureHeader> readCodestream(std::span<const std::uint8_t> codestream,
                                            std::int64_t fileBytes) {
    BitReader in(codestream);
    if (in.bits(16) != 0x0aff) {
        return std::nullopt;
    }
    const Sides sides = readSize(in);
    int orientation = 1;
    bool animated = false;
    int bitDepth = 8;
    bool alpha = false;
    if (!in.flag()) { // not all of the metadata at its defaults
        if (in.flag()) {
            orientation = static_cast<int>(in.bits(3)) + 1;
            if (in.flag()) {
                readSize(in); // the size to show it at, which the pixels do not follow
            }
            if (in.flag()) {
                skipPreviewSize(in);
            }
            animated = in.flag();
            if (animated) {
                u32(in, value(100), value(1000), {10, 1}, {30, 1});
                u32(in, value(1), value(1001), {8, 1}, {10, 1});
                u32(in, value(0), {3, 0}, {16, 0}, {32, 0});
                in.skip(1);
            }
        }
        const std::optional<int> depth = readBitDepth(in);
        if (!depth) {
            return std::nullopt;
        }
        bitDepth = *depth;
        in.skip(1); // whether 16-bit buffers suffice
        const std::uint64_t extraChannels = u32(in, value(0), value(1), {4, 2}, {12, 1});
        for (std::uint64_t k = 0; k < extraChannels; ++k) {
            const std::optional<bool> isAlpha = readExtraChannel(in);
            if (!isAlpha) {
                return std::nullopt;
            }
            alpha = alpha || *isAlpha;
        }
    }
    std::optional<PictureHeader> header =
        madeHeader(HeaderFormat::Jxl, sides.width, sides.height, mostJxlPixels(fileBytes));
    if (header) {
        header->quarterTurn = orientation >= 5;
        header->alpha = alpha;
        header->bitDepth = bitDepth;
        header->animated = animated;
    }
    return header;
}

// The first bytes of the codestream of a container: after the signature box and the file type
// box (which the recogniser has read), the codestream whole in one jxlc box or in jxlp boxes
// numbered from 0; the other boxes are passed over. Nothing where a box passes the end of the file,
// or the parts do not follow on.
std::optional<std::vector<std::uint8_t>> containerCodestream(HeaderBytes& bytes) {
    std::vector<std::uint8_t> codestream;
    std::uint64_t at = 0;
    bool whole = false;
    std::uint32_t nextPart = 0;
    bool lastPart = false;
    for (int box = 1; box <= MostBoxes && codestream.size() < MostHeaderBytes; ++box) {
        if (at == bytes.size() || lastPart) {
            break;
        }
        const std::optional<IsoBox> found = readIsoBox(bytes, at, bytes.size());
        if (!found) {
            return std::nullopt;
        }
        const ByteReader& type = found->type;
        const std::uint64_t content = found->content;
        const std::uint64_t contentSize = found->size();
        if (holdsText(type, 0, "jxlc") || holdsText(type, 0, "jxlp")) {
            std::uint64_t data = content;
            std::uint64_t dataSize = contentSize;
            if (holdsText(type, 0, "jxlc")) {
                if (whole || nextPart > 0) {
                    return std::nullopt; // the codestream a second time
                }
                whole = true;
                lastPart = true;
            } else {
                if (whole || contentSize < 4) {
                    return std::nullopt;
                }
                const std::uint32_t index = bytes.read(content, 4).u32At(0);
                if ((index & 0x7fffffffu) != nextPart) {
                    return std::nullopt; // parts out of order
                }
                ++nextPart;
                lastPart = (index & 0x80000000u) != 0;
                data += 4;
                dataSize -= 4;
            }
            const std::size_t count = static_cast<std::size_t>(
                std::min<std::uint64_t>(dataSize, MostHeaderBytes - codestream.size()));
            const ByteReader part = bytes.read(data, count);
            const std::span<const std::uint8_t> partBytes = part.bytes();
            codestream.insert(codestream.end(), partBytes.begin(), partBytes.end());
        }
        at = found->end;
    }
    if (codestream.empty()) {
        return std::nullopt;
    }
    return codestream;
}

} // namespace

std::optional<PictureHeader> readJxlHeader(HeaderBytes& bytes) {
    // A bare codestream starts with its own marker, FF 0A; the container with its signature box.
    if (bytes.byteAt(0) == 0xff) {
        const ByteReader codestream = bytes.read(
            0, static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), MostHeaderBytes)));
        return readCodestream(codestream.bytes(), fileByteCount(bytes));
    }
    const std::optional<std::vector<std::uint8_t>> codestream = containerCodestream(bytes);
    if (!codestream) {
        return std::nullopt;
    }
    return readCodestream(*codestream, fileByteCount(bytes));
}

} // namespace plexmont
