#include "services/versioninfo/versioninfo.h"

#include "platform/bytereader.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace plexmont {
namespace {

// Every block starts with wLength, wValueLength and wType, then its zero-terminated UTF-16 key.
constexpr std::size_t KHeaderSize = 6;
constexpr std::size_t KFixedFileInfoSize = 52;
constexpr quint32 KFixedFileInfoSignature = 0xFEEF04BD;
constexpr quint16 KTextType = 1;

[[noreturn]] void refuse() {
    throw std::system_error(ENODATA, std::generic_category());
}

// One block. Blocks start on 32-bit boundaries of the structure, so aligning inside a block's
// own bytes aligns within the structure too.
struct Block {
    ByteReader bytes; // the wLength bytes of the block, its position at the value
    quint16 valueLength = 0;
    quint16 type = 0;
    QString key;

    // wValueLength counts 16-bit characters in text blocks and bytes in binary ones.
    std::size_t valueBytes() const {
        return type == KTextType ? std::size_t{valueLength} * 2 : valueLength;
    }
    // A value that overruns the block is a lying length.
    ByteReader value() const { return bytes.sub(bytes.position(), valueBytes()); }
    // The rest of the block after the value, from the next 32-bit boundary.
    ByteReader children() const {
        ByteReader rest = bytes;
        rest.skip(valueBytes());
        rest.alignTo(4);
        return rest.take(rest.remaining());
    }
    bool is(const char* name) const {
        return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    }
};

// The block at the position of in, which must lie wholly inside in, and its key; in moves past
// it.
Block readBlock(ByteReader& in) {
    const std::size_t length = in.u16At(in.position());
    if (length < KHeaderSize + 2) {
        refuse();
    }
    Block block;
    block.bytes = in.take(length);
    block.bytes.skip(2);
    block.valueLength = block.bytes.u16();
    block.type = block.bytes.u16();
    // A key without a terminating zero inside the block runs into the end and is refused.
    for (quint16 unit = block.bytes.u16(); unit != 0; unit = block.bytes.u16()) {
        block.key.append(QChar(unit));
    }
    block.bytes.alignTo(4);
    return block;
}

// Visits the blocks that tile the bytes of in, each starting on a 32-bit boundary. Zero bytes
// after the last one are padding. Each step moves forward by at least one header, so this ends.
template <typename Visit> void forEachChild(ByteReader in, Visit visit) {
    in.alignTo(4);
    while (in.remaining() > 0) {
        const std::span<const std::uint8_t> rest = in.rest();
        if (std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0; })) {
            return;
        }
        visit(readBlock(in));
        in.alignTo(4);
    }
}

// A string's value is zero-terminated text, read up to the end of its block whatever
// wValueLength says: writers disagree on whether it counts characters or bytes.
QString textValue(const Block& block) {
    ByteReader in = block.bytes;
    QString text;
    while (in.remaining() >= 2) {
        const quint16 unit = in.u16();
        if (unit == 0) {
            break;
        }
        text.append(QChar(unit));
    }
    return text;
}

} // namespace

std::optional<QString> VersionInfo::text(const QString& table, const QString& entry) const {
    const auto found = std::find_if(tables_.begin(), tables_.end(), [&](const StringTable& t) {
        return t.key.compare(table, Qt::CaseInsensitive) == 0;
    });
    if (found == tables_.end()) {
        return std::nullopt;
    }
    for (const Entry& e : found->entries) {
        if (e.key.compare(entry, Qt::CaseInsensitive) == 0) {
            return e.value;
        }
    }
    return std::nullopt;
}

VersionInfo parseVersionInfo(std::span<const std::uint8_t> bytes) {
    VersionInfo info;
    try {
        ByteReader in(bytes);
        const Block root = readBlock(in);
        if (!root.is("VS_VERSION_INFO")) {
            refuse();
        }
        const ByteReader fixed = root.value();
        if (fixed.size() >= KFixedFileInfoSize && fixed.u32At(0) == KFixedFileInfoSignature) {
            const quint32 high = fixed.u32At(8);
            const quint32 low = fixed.u32At(12);
            info.fileVersion_ = FixedFileVersion{
                static_cast<quint16>(high >> 16), static_cast<quint16>(high & 0xFFFF),
                static_cast<quint16>(low >> 16), static_cast<quint16>(low & 0xFFFF)};
        }

        // Only the first block of each name is reachable by a lookup; the others are checked for
        // their bounds and skipped.
        bool seenStrings = false;
        bool seenVars = false;
        bool seenTranslation = false;
        forEachChild(root.children(), [&](const Block& child) {
            if (child.is("StringFileInfo") && !seenStrings) {
                seenStrings = true;
                forEachChild(child.children(), [&](const Block& table) {
                    VersionInfo::StringTable parsed{table.key, {}};
                    forEachChild(table.children(), [&](const Block& string) {
                        parsed.entries.push_back({string.key, textValue(string)});
                    });
                    info.tables_.push_back(std::move(parsed));
                });
            } else if (child.is("VarFileInfo") && !seenVars) {
                seenVars = true;
                forEachChild(child.children(), [&](const Block& var) {
                    const ByteReader value = var.value();
                    if (var.is("Translation") && !seenTranslation) {
                        seenTranslation = true;
                        if (value.size() >= 4) {
                            info.translation_ = VersionTranslation{value.u16At(0), value.u16At(2)};
                        }
                    }
                });
            }
        });
    } catch (const ByteRangeError&) {
        // A length that reaches past its parent, or past the end of the bytes.
        refuse();
    }
    return info;
}

QString translationKey(VersionTranslation translation) {
    return QStringLiteral("%1%2")
        .arg(translation.language, 4, 16, QLatin1Char('0'))
        .arg(translation.codePage, 4, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace plexmont
