#include "services/versioninfo/versioninfo.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace plexmont {
namespace {

// Every block starts with wLength, wValueLength and wType, then its zero-terminated UTF-16 key.
constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kFixedFileInfoSize = 52;
constexpr quint32 kFixedFileInfoSignature = 0xFEEF04BD;
constexpr quint16 kTextType = 1;

[[noreturn]] void refuse() {
    throw std::system_error(ENODATA, std::generic_category());
}

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    quint16 word(std::size_t offset) const {
        return static_cast<quint16>(bytes_[offset] | (bytes_[offset + 1] << 8));
    }
    quint32 dword(std::size_t offset) const {
        return word(offset) | (static_cast<quint32>(word(offset + 2)) << 16);
    }
    bool zeroFrom(std::size_t begin, std::size_t end) const {
        return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(begin),
                           bytes_.begin() + static_cast<std::ptrdiff_t>(end),
                           [](std::uint8_t b) { return b == 0; });
    }

private:
    std::span<const std::uint8_t> bytes_;
};

std::size_t alignUp4(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

struct Block {
    std::size_t end = 0; // one past the last byte that wLength covers
    std::size_t valueBegin = 0;
    quint16 valueLength = 0;
    quint16 type = 0;
    QString key;

    // wValueLength counts 16-bit characters in text blocks and bytes in binary ones.
    std::size_t valueBytes() const {
        return type == kTextType ? std::size_t{valueLength} * 2 : valueLength;
    }
    // Where the children start; a value that overruns the block is a lying length.
    std::size_t childrenBegin() const {
        if (valueBytes() > end - valueBegin) {
            refuse();
        }
        return std::min(alignUp4(valueBegin + valueBytes()), end);
    }
    bool is(const char* name) const {
        return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    }
};

// The block at offset, which must lie wholly inside [offset, limit), and its key.
Block readBlock(const Reader& in, std::size_t offset, std::size_t limit) {
    if (limit - offset < kHeaderSize) {
        refuse();
    }
    const std::size_t length = in.word(offset);
    if (length < kHeaderSize + 2 || length > limit - offset) {
        refuse();
    }
    Block block;
    block.end = offset + length;
    block.valueLength = in.word(offset + 2);
    block.type = in.word(offset + 4);
    std::size_t position = offset + kHeaderSize;
    for (;;) {
        if (block.end - position < 2) {
            refuse(); // the key has no terminating zero inside the block
        }
        const quint16 unit = in.word(position);
        position += 2;
        if (unit == 0) {
            break;
        }
        block.key.append(QChar(unit));
    }
    block.valueBegin = std::min(alignUp4(position), block.end);
    return block;
}

// Visits the blocks that tile [begin, end), each starting on a 32-bit boundary. Zero bytes after
// the last one are padding. Each step moves forward by at least one header, so this ends.
template <typename Visit>
void forEachChild(const Reader& in, std::size_t begin, std::size_t end, Visit visit) {
    std::size_t offset = alignUp4(begin);
    while (offset < end) {
        if (in.zeroFrom(offset, end)) {
            return;
        }
        const Block child = readBlock(in, offset, end);
        visit(child);
        offset = alignUp4(child.end);
    }
}

// A string's value is zero-terminated text, read up to the end of its block whatever
// wValueLength says: writers disagree on whether it counts characters or bytes.
QString textValue(const Reader& in, const Block& block) {
    QString text;
    for (std::size_t position = block.valueBegin; block.end - position >= 2; position += 2) {
        const quint16 unit = in.word(position);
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
    const Reader in(bytes);
    const Block root = readBlock(in, 0, bytes.size());
    if (!root.is("VS_VERSION_INFO")) {
        refuse();
    }
    VersionInfo info;
    const std::size_t rootChildren = root.childrenBegin();
    if (root.valueBytes() >= kFixedFileInfoSize &&
        in.dword(root.valueBegin) == kFixedFileInfoSignature) {
        const quint32 high = in.dword(root.valueBegin + 8);
        const quint32 low = in.dword(root.valueBegin + 12);
        info.fileVersion_ =
            FixedFileVersion{static_cast<quint16>(high >> 16), static_cast<quint16>(high & 0xFFFF),
                             static_cast<quint16>(low >> 16), static_cast<quint16>(low & 0xFFFF)};
    }

    // Only the first block of each name is reachable by a lookup; the others are checked for
    // their bounds and skipped.
    bool seenStrings = false;
    bool seenVars = false;
    bool seenTranslation = false;
    forEachChild(in, rootChildren, root.end, [&](const Block& child) {
        if (child.is("StringFileInfo") && !seenStrings) {
            seenStrings = true;
            forEachChild(in, child.childrenBegin(), child.end, [&](const Block& table) {
                VersionInfo::StringTable parsed{table.key, {}};
                forEachChild(in, table.childrenBegin(), table.end, [&](const Block& string) {
                    parsed.entries.push_back({string.key, textValue(in, string)});
                });
                info.tables_.push_back(std::move(parsed));
            });
        } else if (child.is("VarFileInfo") && !seenVars) {
            seenVars = true;
            forEachChild(in, child.childrenBegin(), child.end, [&](const Block& var) {
                const std::size_t valueBytes = var.valueBytes();
                if (valueBytes > var.end - var.valueBegin) {
                    refuse();
                }
                if (var.is("Translation") && !seenTranslation) {
                    seenTranslation = true;
                    if (valueBytes >= 4) {
                        info.translation_ = VersionTranslation{in.word(var.valueBegin),
                                                               in.word(var.valueBegin + 2)};
                    }
                }
            });
        }
    });
    return info;
}

QString translationKey(VersionTranslation translation) {
    return QStringLiteral("%1%2")
        .arg(translation.language, 4, 16, QLatin1Char('0'))
        .arg(translation.codePage, 4, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace plexmont
