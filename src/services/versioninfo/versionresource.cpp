#include "services/versioninfo/versionresource.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace plexmont {
namespace {

// The root block's wLength is 16 bits wide: nothing of the structure lies further out.
constexpr std::uint64_t kMostVersionBytes = 0xFFFF;
// Section tables beyond this are not those of a program; refusing them bounds the work.
constexpr std::uint64_t kMostSectionTableBytes = 16u << 20;

[[noreturn]] void fail(int code) {
    throw std::system_error(code, std::generic_category());
}
[[noreturn]] void refuse() {
    fail(ENODATA);
}

std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b) {
    if (b > std::numeric_limits<std::uint64_t>::max() - a) {
        refuse();
    }
    return a + b;
}

std::uint64_t checkedMultiply(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        refuse();
    }
    return a * b;
}

// Where the file's bytes come from: the file itself, read piece by piece so that a large
// program is not read whole, or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills out from offset; a range that is not wholly inside the file is refused.
    virtual void read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;

    std::vector<std::uint8_t> bytes(std::uint64_t offset, std::uint64_t count) const {
        if (count > size() || offset > size() - count) {
            refuse();
        }
        std::vector<std::uint8_t> out(static_cast<std::size_t>(count));
        read(offset, out);
        return out;
    }
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    void read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        if (out.size() > bytes_.size() || offset > bytes_.size() - out.size()) {
            refuse();
        }
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    }

private:
    std::span<const std::uint8_t> bytes_;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        if (name.isEmpty() || name.contains('\0')) {
            fail(ENOENT);
        }
        // Non-blocking, so that naming a FIFO gives an error instead of waiting for a writer.
        fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) {
            fail(errno);
        }
        struct stat status {};
        if (::fstat(fd_, &status) != 0) {
            const int code = errno;
            ::close(fd_);
            fail(code);
        }
        if (!S_ISREG(status.st_mode)) {
            ::close(fd_);
            fail(S_ISDIR(status.st_mode) ? EISDIR : ENODATA);
        }
        size_ = static_cast<std::uint64_t>(status.st_size);
    }
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        if (out.size() > size_ || offset > size_ - out.size()) {
            refuse();
        }
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done,
                                        static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                fail(errno);
            }
            if (got == 0) {
                refuse(); // the file became shorter while being read
            }
            done += static_cast<std::size_t>(got);
        }
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Little- or big-endian numbers out of a buffer read earlier; the caller has checked the range.
struct Numbers {
    bool bigEndian = false;

    std::uint64_t get(std::span<const std::uint8_t> bytes, std::size_t offset,
                      std::size_t width) const {
        if (offset > bytes.size() || width > bytes.size() - offset) {
            refuse();
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t at = bigEndian ? offset + i : offset + width - 1 - i;
            value = (value << 8) | bytes[at];
        }
        return value;
    }
    std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) const {
        return static_cast<std::uint16_t>(get(b, at, 2));
    }
    std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) const {
        return static_cast<std::uint32_t>(get(b, at, 4));
    }
    std::uint64_t u64(std::span<const std::uint8_t> b, std::size_t at) const {
        return get(b, at, 8);
    }
};

// --- PE ------------------------------------------------------------------------------------------

constexpr std::uint32_t kResourceTypeVersion = 16;
constexpr std::uint32_t kVersionResourceName = 1;
constexpr std::uint32_t kHighBit = 0x80000000u;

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
        for (const PeSection& section : sections_) {
            if (address < section.virtualAddress) {
                continue;
            }
            const std::uint64_t inside = address - section.virtualAddress;
            if (inside < section.mappedSize && count <= section.mappedSize - inside) {
                return file_.bytes(checkedAdd(section.fileOffset, inside), count);
            }
        }
        refuse();
    }

private:
    const ByteSource& file_;
    std::vector<PeSection> sections_;
};

struct ResourceEntry {
    std::uint32_t name = 0;   // an ID, or with the high bit an offset to a name string
    std::uint32_t target = 0; // with the high bit a subdirectory, else a data entry
};

std::vector<ResourceEntry> resourceDirectory(const PeImage& image, std::uint64_t base,
                                             std::uint32_t offset) {
    const Numbers le;
    const std::uint64_t at = checkedAdd(base, offset);
    const std::vector<std::uint8_t> header = image.bytesAt(at, 16);
    const std::uint64_t count = std::uint64_t{le.u16(header, 12)} + le.u16(header, 14);
    const std::vector<std::uint8_t> raw = image.bytesAt(checkedAdd(at, 16), count * 8);
    std::vector<ResourceEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({le.u32(raw, i * 8), le.u32(raw, i * 8 + 4)});
    }
    return entries;
}

std::uint32_t subdirectory(const ResourceEntry& entry) {
    if ((entry.target & kHighBit) == 0) {
        refuse();
    }
    return entry.target & ~kHighBit;
}

std::vector<std::uint8_t> peVersionResource(const ByteSource& file) {
    const Numbers le;
    const std::vector<std::uint8_t> dos = file.bytes(0, 64);
    const std::uint64_t peHeader = le.u32(dos, 0x3C);
    const std::vector<std::uint8_t> coff = file.bytes(peHeader, 24);
    if (le.u32(coff, 0) != 0x00004550) { // "PE\0\0"
        refuse();
    }
    const std::uint16_t sectionCount = le.u16(coff, 6);
    const std::uint16_t optionalSize = le.u16(coff, 20);
    const std::uint64_t optionalAt = peHeader + 24;
    const std::vector<std::uint8_t> optional = file.bytes(optionalAt, optionalSize);

    // The data directories follow the fields that differ between PE32 and PE32+.
    std::size_t directoryCountAt = 0;
    switch (le.u16(optional, 0)) {
    case 0x10B:
        directoryCountAt = 92;
        break;
    case 0x20B:
        directoryCountAt = 108;
        break;
    default:
        refuse();
    }
    constexpr std::size_t kResourceDirectory = 2;
    if (le.u32(optional, directoryCountAt) <= kResourceDirectory) {
        refuse();
    }
    const std::uint32_t resourceBase =
        le.u32(optional, directoryCountAt + 4 + kResourceDirectory * 8);
    if (resourceBase == 0) {
        refuse();
    }

    const std::vector<std::uint8_t> table =
        file.bytes(checkedAdd(optionalAt, optionalSize), std::uint64_t{sectionCount} * 40);
    std::vector<PeSection> sections;
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::uint32_t virtualSize = le.u32(table, i * 40 + 8);
        const std::uint32_t rawSize = le.u32(table, i * 40 + 16);
        sections.push_back({le.u32(table, i * 40 + 12),
                            virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize,
                            le.u32(table, i * 40 + 20)});
    }
    const PeImage image(file, std::move(sections));

    // Three levels: type, name, language. Each step goes down one level, so a directory that
    // points back at itself cannot make this loop.
    const std::vector<ResourceEntry> types = resourceDirectory(image, resourceBase, 0);
    const auto version = std::find_if(types.begin(), types.end(), [](const ResourceEntry& e) {
        return e.name == kResourceTypeVersion;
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
        return e.name == kVersionResourceName;
    });
    const std::vector<ResourceEntry> languages = resourceDirectory(
        image, resourceBase, subdirectory(named != names.end() ? *named : names[0]));
    if (languages.empty() || (languages[0].target & kHighBit) != 0) {
        refuse();
    }
    const std::vector<std::uint8_t> data =
        image.bytesAt(checkedAdd(resourceBase, languages[0].target), 16);
    const std::uint32_t dataAddress = le.u32(data, 0);
    const std::uint32_t dataSize = le.u32(data, 4);
    return image.bytesAt(dataAddress, std::min<std::uint64_t>(dataSize, kMostVersionBytes));
}

// --- ELF -----------------------------------------------------------------------------------------

constexpr std::uint32_t kSectionNoBits = 8;
constexpr std::uint16_t kExtendedIndex = 0xFFFF;

struct ElfSection {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

std::vector<std::uint8_t> elfVersionResource(const ByteSource& file) {
    const std::vector<std::uint8_t> ident = file.bytes(0, 16);
    const bool wide = ident[4] == 2;
    if ((ident[4] != 1 && !wide) || (ident[5] != 1 && ident[5] != 2)) {
        refuse();
    }
    const Numbers n{ident[5] == 2};
    const std::vector<std::uint8_t> header = file.bytes(0, wide ? 64 : 52);
    const std::uint64_t tableAt = wide ? n.u64(header, 0x28) : n.u32(header, 0x20);
    const std::size_t fields = wide ? 0x3A : 0x2E;
    const std::uint64_t entrySize = n.u16(header, fields);
    std::uint64_t count = n.u16(header, fields + 2);
    std::uint32_t namesIndex = n.u16(header, fields + 4);
    const std::uint64_t leastEntry = wide ? 64 : 40;
    if (tableAt == 0 || entrySize < leastEntry) {
        refuse();
    }

    const auto parse = [&](std::span<const std::uint8_t> raw, std::size_t at) {
        ElfSection s;
        s.name = n.u32(raw, at);
        s.type = n.u32(raw, at + 4);
        s.offset = wide ? n.u64(raw, at + 24) : n.u32(raw, at + 16);
        s.size = wide ? n.u64(raw, at + 32) : n.u32(raw, at + 20);
        s.link = n.u32(raw, at + (wide ? 40 : 24));
        return s;
    };
    // With very many sections the true count and the index of the names live in section 0.
    if (count == 0 || namesIndex == kExtendedIndex) {
        const ElfSection first = parse(file.bytes(tableAt, leastEntry), 0);
        if (count == 0) {
            count = first.size;
        }
        if (namesIndex == kExtendedIndex) {
            namesIndex = first.link;
        }
    }
    if (checkedMultiply(count, entrySize) > kMostSectionTableBytes || namesIndex >= count) {
        refuse();
    }
    const std::vector<std::uint8_t> table = file.bytes(tableAt, count * entrySize);
    const auto section = [&](std::uint64_t index) {
        return parse(table, static_cast<std::size_t>(index * entrySize));
    };

    const ElfSection names = section(namesIndex);
    const std::uint64_t wanted = sizeof(kVersionSectionName); // with its terminating zero
    for (std::uint64_t i = 0; i < count; ++i) {
        const ElfSection candidate = section(i);
        if (candidate.name > names.size || wanted > names.size - candidate.name) {
            continue;
        }
        const std::vector<std::uint8_t> name =
            file.bytes(checkedAdd(names.offset, candidate.name), wanted);
        if (std::memcmp(name.data(), kVersionSectionName, wanted) != 0) {
            continue;
        }
        if (candidate.type == kSectionNoBits) {
            refuse();
        }
        return file.bytes(candidate.offset, std::min(candidate.size, kMostVersionBytes));
    }
    refuse();
}

std::vector<std::uint8_t> versionResource(const ByteSource& file) {
    const std::vector<std::uint8_t> magic = file.bytes(0, std::min<std::uint64_t>(file.size(), 4));
    if (magic.size() >= 2 && magic[0] == 'M' && magic[1] == 'Z') {
        return peVersionResource(file);
    }
    if (magic.size() == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' &&
        magic[3] == 'F') {
        return elfVersionResource(file);
    }
    refuse();
}

} // namespace

std::vector<std::uint8_t> readVersionResource(const QString& path) {
    return versionResource(FileSource(path));
}

std::vector<std::uint8_t> findVersionResource(std::span<const std::uint8_t> file) {
    return versionResource(MemorySource(file));
}

} // namespace plexmont
