/*
 * Digs the raw version structure out of a program file without loading it. Both public functions
 * wrap their input in a ByteSource and hand it to versionResource, which picks the PE or the ELF
 * walk by the first bytes. The PE walk builds a PeImage from the section table and then follows
 * image addresses down the resource tree; the ELF walk searches the section table by name.
 * Contents that do not hold together end in ENODATA, while a std::system_error from reading the
 * source passes through unchanged.
 */
#include "services/versioninfo/versionresource.h"

#include "platform/bytereader.h"
#include "platform/bytesource.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace plexmont {
namespace {

// The root block's wLength is 16 bits wide: nothing of the structure lies further out.
constexpr std::uint64_t KMostVersionBytes = 0xFFFF;
// Section tables beyond this are not those of a program; refusing them bounds the work.
constexpr std::uint64_t KMostSectionTableBytes = 16u << 20;

[[noreturn]] void fail(int code) {
    throw std::system_error(code, std::generic_category());
}
// Being [[noreturn]], it may stand as the last statement of a function that has to return a value,
// as in bytesAt.
[[noreturn]] void refuse() {
    fail(ENODATA);
}

// --- PE ------------------------------------------------------------------------------------------

constexpr std::uint32_t KResourceTypeVersion = 16;
constexpr std::uint32_t KVersionResourceName = 1;
constexpr std::uint32_t KHighBit = 0x80000000u;

// One row of the section table, reduced to what turns an address into a file offset.
struct PeSection {
    std::uint32_t virtualAddress = 0;
    std::uint32_t mappedSize = 0; // what the loader maps from the file
    std::uint32_t fileOffset = 0;
};

class PeImage {
public:
    PeImage(const ByteSource& file, std::vector<PeSection> sections)
        : file_(file), sections_(std::move(sections)) {}

    // Bytes at an address of the loaded image, which must lie inside one section's file data.
    std::vector<std::uint8_t> bytesAt(std::uint64_t address, std::uint64_t count) const {
        // With a section at address 0x2000, file offset 0x400 and 0x600 mapped bytes, address
        // 0x2010 is 0x10 inside and is read from file offset 0x410.
        for (const PeSection& section : sections_) {
            // Tested before the subtraction below, which is unsigned and would wrap for a lower
            // address.
            if (address < section.virtualAddress) {
                continue;
            }
            const std::uint64_t inside = address - section.virtualAddress;
            // The first test also turns away an address just past the section's end when count is
            // 0.
            if (inside < section.mappedSize && rangeFits(inside, count, section.mappedSize)) {
                return file_.bytes(checkedSum(section.fileOffset, inside), count);
            }
        }
        refuse();
    }

private:
    // Held by reference: the source has to outlive the image.
    const ByteSource& file_;
    std::vector<PeSection> sections_;
};

struct ResourceEntry {
    std::uint32_t name = 0;   // an ID, or with the high bit an offset to a name string
    std::uint32_t target = 0; // with the high bit a subdirectory, else a data entry
};

// Reads one directory table: a 16-byte header, then 8 bytes per entry. The offset counts from the
// root of the resource tree at base, not from the parent directory.
std::vector<ResourceEntry> resourceDirectory(const PeImage& image, std::uint64_t base,
                                             std::uint32_t offset) {
    const std::uint64_t at = checkedSum(base, offset);
    const std::vector<std::uint8_t> headerBytes = image.bytesAt(at, 16);
    const ByteReader header(headerBytes);
    // Named entries and ID entries are counted apart but stored in one run. Both counts are 16
    // bits wide, so the run is at most 131070 entries, just under 1 MiB.
    const std::uint64_t count = std::uint64_t{header.u16At(12)} + header.u16At(14);
    const std::vector<std::uint8_t> entryBytes = image.bytesAt(checkedSum(at, 16), count * 8);
    ByteReader raw(entryBytes);
    std::vector<ResourceEntry> entries(static_cast<std::size_t>(count));
    for (ResourceEntry& entry : entries) {
        entry.name = raw.u32();
        entry.target = raw.u32();
    }
    return entries;
}

// The offset of the directory an entry leads to, with the marking bit removed: 0x80000030 gives
// 0x30. An entry that leads to data where a further level is due is refused.
std::uint32_t subdirectory(const ResourceEntry& entry) {
    if ((entry.target & KHighBit) == 0) {
        refuse();
    }
    return entry.target & ~KHighBit;
}

std::vector<std::uint8_t> peVersionResource(const ByteSource& file) {
    const std::vector<std::uint8_t> dos = file.bytes(0, 64);
    // The last four of the 64 bytes just read hold the offset of the PE header.
    const std::uint64_t peHeader = ByteReader(dos).u32At(0x3C);
    // Four signature bytes and the 20-byte COFF header, read as one, so the field offsets below
    // include the signature.
    const std::vector<std::uint8_t> coffBytes = file.bytes(peHeader, 24);
    const ByteReader coff(coffBytes);
    if (coff.u32At(0) != 0x00004550) { // "PE\0\0"
        refuse();
    }
    const std::uint16_t sectionCount = coff.u16At(6);
    const std::uint16_t optionalSize = coff.u16At(20);
    const std::uint64_t optionalAt = peHeader + 24;
    const std::vector<std::uint8_t> optionalBytes = file.bytes(optionalAt, optionalSize);
    const ByteReader optional(optionalBytes);

    // The data directories follow the fields that differ between PE32 and PE32+.
    std::size_t directoryCountAt = 0;
    switch (optional.u16At(0)) {
    // PE32. The PE32+ offset below is 16 higher because the four stack and heap sizes take 8 bytes
    // each instead of 4.
    case 0x10B:
        directoryCountAt = 92;
        break;
    case 0x20B:
        directoryCountAt = 108;
        break;
    default:
        refuse();
    }
    constexpr std::size_t KResourceDirectory = 2;
    // The resource directory has index 2, so at least three directories must be declared before
    // its slot may be read.
    if (optional.u32At(directoryCountAt) <= KResourceDirectory) {
        refuse();
    }
    // Skips the 4-byte count and two 8-byte directories: in PE32 the address is at 92 + 4 + 16 =
    // 112.
    const std::uint32_t resourceBase =
        optional.u32At(directoryCountAt + 4 + KResourceDirectory * 8);
    if (resourceBase == 0) {
        refuse();
    }

    // The section table starts where the optional header ends by its declared size, whatever that
    // size is.
    const std::vector<std::uint8_t> tableBytes =
        file.bytes(checkedSum(optionalAt, optionalSize), std::uint64_t{sectionCount} * 40);
    ByteReader table(tableBytes);
    std::vector<PeSection> sections;
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const ByteReader header = table.take(40);
        // Only bytes that are both mapped and stored can be read: a virtual size of 0x1234 with
        // 0x1400 raw bytes gives 0x1234, and 0x5000 with 0x200 gives 0x200. A virtual size of 0
        // leaves the raw size to decide.
        const std::uint32_t virtualSize = header.u32At(8);
        const std::uint32_t rawSize = header.u32At(16);
        sections.push_back({header.u32At(12),
                            virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize,
                            header.u32At(20)});
    }
    const PeImage image(file, std::move(sections));

    // Three levels: type, name, language. Each step goes down one level, so a directory that
    // points back at itself cannot make this loop.
    const std::vector<ResourceEntry> types = resourceDirectory(image, resourceBase, 0);
    // A type given by a string has the high bit set in its name and so cannot equal the plain ID.
    const auto version = std::find_if(types.begin(), types.end(), [](const ResourceEntry& e) {
        return e.name == KResourceTypeVersion;
    });
    if (version == types.end()) {
        refuse();
    }
    const std::vector<ResourceEntry> names =
        resourceDirectory(image, resourceBase, subdirectory(*version));
    if (names.empty()) {
        refuse();
    }
    const auto named = std::find_if(names.begin(), names.end(), [](const ResourceEntry& e) {
        return e.name == KVersionResourceName;
    });
    const std::vector<ResourceEntry> languages = resourceDirectory(
        image, resourceBase, subdirectory(named != names.end() ? *named : names[0]));
    // Below the language level there must be data; a further subdirectory is refused.
    if (languages.empty() || (languages[0].target & KHighBit) != 0) {
        refuse();
    }
    // The data entry itself is found relative to the resource root, but the address it holds is
    // one of the loaded image, so the read below does not add resourceBase.
    const std::vector<std::uint8_t> dataBytes =
        image.bytesAt(checkedSum(resourceBase, languages[0].target), 16);
    const ByteReader data(dataBytes);
    const std::uint32_t dataAddress = data.u32At(0);
    const std::uint32_t dataSize = data.u32At(4);
    // The size is cut before the section check, so an overlong dataSize matters only if the first
    // 0xFFFF bytes do not fit either.
    return image.bytesAt(dataAddress, std::min<std::uint64_t>(dataSize, KMostVersionBytes));
}

// --- ELF -----------------------------------------------------------------------------------------

constexpr std::uint32_t KSectionNoBits = 8;
constexpr std::uint16_t KExtendedIndex = 0xFFFF;

// A section header in one form for both file classes; the 32-bit offsets and sizes are widened.
struct ElfSection {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

std::vector<std::uint8_t> elfVersionResource(const ByteSource& file) {
    const std::vector<std::uint8_t> ident = file.bytes(0, 16);
    // Byte 4 tells 32-bit (1) from 64-bit (2) files, byte 5 little-endian (1) from big-endian (2).
    // Other values are refused, since every later offset depends on them.
    const bool wide = ident[4] == 2;
    if ((ident[4] != 1 && !wide) || (ident[5] != 1 && ident[5] != 2)) {
        refuse();
    }
    const std::endian order = ident[5] == 2 ? std::endian::big : std::endian::little;
    const std::vector<std::uint8_t> headerBytes = file.bytes(0, wide ? 64 : 52);
    const ByteReader header(headerBytes, order);
    const std::uint64_t tableAt = wide ? header.u64At(0x28) : header.u32At(0x20);
    // Entry size, entry count and names index are three adjacent 16-bit fields. The last one ends
    // exactly at the header length read above, 64 or 52 bytes.
    const std::size_t fields = wide ? 0x3A : 0x2E;
    const std::uint64_t entrySize = header.u16At(fields);
    std::uint64_t count = header.u16At(fields + 2);
    std::uint32_t namesIndex = header.u16At(fields + 4);
    const std::uint64_t leastEntry = wide ? 64 : 40;
    // Entries larger than the known layout are accepted: the table is stepped by entrySize and the
    // extra bytes are ignored.
    if (tableAt == 0 || entrySize < leastEntry) {
        refuse();
    }

    const auto parse = [&](const ByteReader& entry) {
        ElfSection s;
        s.name = entry.u32At(0);
        s.type = entry.u32At(4);
        s.offset = wide ? entry.u64At(24) : entry.u32At(16);
        s.size = wide ? entry.u64At(32) : entry.u32At(20);
        s.link = entry.u32At(wide ? 40 : 24);
        return s;
    };
    // With very many sections the true count and the index of the names live in section 0.
    if (count == 0 || namesIndex == KExtendedIndex) {
        // Reads a single entry, because the size of the whole table is not known yet.
        const std::vector<std::uint8_t> firstBytes = file.bytes(tableAt, leastEntry);
        const ElfSection first = parse(ByteReader(firstBytes, order));
        if (count == 0) {
            count = first.size;
        }
        if (namesIndex == KExtendedIndex) {
            namesIndex = first.link;
        }
    }
    // Has to follow the lookup in section 0, whose count may be up to 64 bits wide. Once it holds,
    // the plain products below cannot wrap and the names section lies in the table. A count still
    // 0 is refused too, as no index is below it.
    if (checkedProduct(count, entrySize) > KMostSectionTableBytes || namesIndex >= count) {
        refuse();
    }
    const std::vector<std::uint8_t> tableBytes = file.bytes(tableAt, count * entrySize);
    const ByteReader table(tableBytes, order);
    const auto section = [&](std::uint64_t index) {
        return parse(table.sub(static_cast<std::size_t>(index * entrySize),
                               static_cast<std::size_t>(entrySize)));
    };

    const ElfSection names = section(namesIndex);
    // Comparing 18 bytes, the zero included, keeps a longer name that merely starts the same from
    // matching.
    const std::uint64_t wanted = sizeof(KVersionSectionName); // with its terminating zero
    for (std::uint64_t i = 0; i < count; ++i) {
        const ElfSection candidate = section(i);
        // A short name near the end of the names table may have fewer than 18 bytes after it. That
        // section is some other one, so the search goes on.
        if (!rangeFits(candidate.name, wanted, names.size)) {
            continue;
        }
        const std::vector<std::uint8_t> name =
            file.bytes(checkedSum(names.offset, candidate.name), wanted);
        if (std::memcmp(name.data(), KVersionSectionName, wanted) != 0) {
            continue;
        }
        // Such a section occupies no bytes in the file, and its offset would lead to unrelated
        // data.
        if (candidate.type == KSectionNoBits) {
            refuse();
        }
        return file.bytes(candidate.offset, std::min(candidate.size, KMostVersionBytes));
    }
    refuse();
}

std::vector<std::uint8_t> versionResource(const ByteSource& file) {
    // A shorter file yields fewer bytes, hence the size tests before each comparison; an empty
    // file falls through to the refusal at the end.
    const std::vector<std::uint8_t> magic = file.bytes(0, std::min<std::uint64_t>(file.size(), 4));
    try {
        if (magic.size() >= 2 && magic[0] == 'M' && magic[1] == 'Z') {
            return peVersionResource(file);
        }
        if (magic.size() == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' &&
            magic[3] == 'F') {
            return elfVersionResource(file);
        }
    } catch (const ByteRangeError&) {
        // A field outside the bytes read for it, or an offset that would wrap.
        refuse();
    }
    refuse();
}

} // namespace

std::vector<std::uint8_t> readVersionResource(const QString& path) {
    return versionResource(ByteSource::openFile(path));
}

// The result owns its bytes, so it stays valid after the caller's buffer is gone.
std::vector<std::uint8_t> findVersionResource(std::span<const std::uint8_t> file) {
    return versionResource(ByteSource(file));
}

} // namespace plexmont
