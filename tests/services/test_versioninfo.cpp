/*
 * Tests the reader of version information in program files on input built byte by byte. A tree of
 * Block values becomes a VS_VERSIONINFO structure in write(), and peFile() or elfFile() wraps
 * those bytes in an executable. The reader is called in stages, where findVersionResource() takes
 * the bytes out of the file, parseVersionInfo() reads the structure and versionDataOf() picks the
 * fields, or as a whole from a path. Sound input must give the exact fields, and damaged input
 * must end in a std::system_error, whose code errorOf() returns.
 */
#include "filebytes.h"
#include "services/versioninfo/exeversiondata.h"
#include "services/versioninfo/versioninfo.h"
#include "services/versioninfo/versionresource.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace plexmont {
namespace {

using test::TempFolder;
using Bytes = std::vector<std::uint8_t>;

// --- Building version information ----------------------------------------------------------------

void put(Bytes& out, std::size_t at, std::uint64_t value, std::size_t width,
         bool bigEndian = false) {
    // Grows the buffer with zeros up to the end of the field and never shrinks it, so fields can
    // be written in any order and gaps read as 0.
    if (out.size() < at + width) {
        out.resize(at + width);
    }
    for (std::size_t i = 0; i < width; ++i) {
        // The least significant byte goes first unless bigEndian is set: 0x0409 in two bytes
        // becomes 09 04, or else 04 09.
        const std::size_t shift = 8 * (bigEndian ? width - 1 - i : i);
        out[at + i] = static_cast<std::uint8_t>(value >> shift);
    }
}

void append(Bytes& out, std::uint64_t value, std::size_t width) {
    put(out, out.size(), value, width);
}

void pad4(Bytes& out) {
    // Rounds the size up to a multiple of 4 with zeros: 38 becomes 40, and 40 stays.
    out.resize((out.size() + 3) & ~std::size_t{3});
}

// One block of a VS_VERSIONINFO structure. The lengths are worked out when it is written unless
// a case sets them to something else.
struct Block {
    std::u16string key;
    // 1 marks a text value, 0 a binary one.
    std::uint16_t type = 1;
    Bytes value;
    // Written as it stands, not derived from value. Text blocks count UTF-16 units with the
    // closing zero, binary ones count bytes, and some cases put wrong numbers here.
    std::uint16_t valueLength = 0;
    std::vector<Block> children;
    // Replaces only the number in the length field; the bytes written stay the same.
    std::optional<std::uint16_t> lengthOverride;
    // When false, both the zero after the key and the padding behind it are left out.
    bool keyTerminated = true;
};

Bytes utf16(const std::u16string& text) {
    Bytes out;
    for (const char16_t c : text) {
        append(out, c, 2);
    }
    return out;
}

Block text(const std::u16string& key, const std::u16string& value) {
    Bytes bytes = utf16(value);
    append(bytes, 0, 2);
    // TARNWICK gives a length of 9, its eight characters and the zero, while value holds 18 bytes.
    return Block{key, 1, bytes, static_cast<std::uint16_t>(value.size() + 1), {}, {}, true};
}

// The key joins a language and a code page in hexadecimal: 040904B0 belongs to the translation
// 0409, 04B0.
Block table(const std::u16string& key, std::vector<Block> entries) {
    return Block{key, 1, {}, 0, std::move(entries), {}, true};
}

Block stringFileInfo(std::vector<Block> tables) {
    return Block{u"StringFileInfo", 1, {}, 0, std::move(tables), {}, true};
}

Block varFileInfo(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& translations) {
    Bytes value;
    for (const auto& [language, codePage] : translations) {
        append(value, language, 2);
        append(value, codePage, 2);
    }
    // Taken before value is moved from, since it is empty afterwards.
    const auto size = static_cast<std::uint16_t>(value.size());
    Block var{u"Translation", 0, std::move(value), size, {}, {}, true};
    return Block{u"VarFileInfo", 1, {}, 0, {std::move(var)}, {}, true};
}

Block root(std::vector<Block> children, FixedFileVersion version = {1, 2, 3, 4}) {
    Bytes fixed;
    append(fixed, 0xFEEF04BD, 4);
    append(fixed, 0x00010000, 4);
    append(fixed, (std::uint32_t{version.major} << 16) | version.minor, 4);
    append(fixed, (std::uint32_t{version.release} << 16) | version.build, 4);
    fixed.resize(52);
    return Block{u"VS_VERSION_INFO", 0, std::move(fixed), 52, std::move(children), {}, true};
}

// Writes the block; ends receives where each block written ends, by its key.
void write(Bytes& out, const Block& block,
           std::vector<std::pair<std::u16string, std::size_t>>* ends) {
    // Padding comes before the start is noted, so it counts towards the parent's length and not
    // towards this block or the one before it.
    pad4(out);
    const std::size_t start = out.size();
    // The length is not known yet; these two bytes are filled in once the children are written.
    append(out, 0, 2);
    append(out, block.valueLength, 2);
    append(out, block.type, 2);
    const Bytes key = utf16(block.key);
    out.insert(out.end(), key.begin(), key.end());
    if (block.keyTerminated) {
        append(out, 0, 2);
        // What follows the key starts on a multiple of 4, counted from the start of out, so out
        // must begin with the structure itself. For the root, 6 bytes of header, 30 of key and 2
        // of zero make 38, padded to 40.
        pad4(out);
    }
    out.insert(out.end(), block.value.begin(), block.value.end());
    for (const Block& child : block.children) {
        write(out, child, ends);
    }
    put(out, start, block.lengthOverride.value_or(static_cast<std::uint16_t>(out.size() - start)),
        2);
    if (ends != nullptr) {
        ends->emplace_back(block.key, out.size());
    }
}

Bytes bytesOf(const Block& block) {
    Bytes out;
    write(out, block, nullptr);
    return out;
}

// The companyName entry of companyAndProduct().
Block& companyEntry(Block& info) {
    // Root, then StringFileInfo, then its table, then the first entry. The reference lets a case
    // change the entry before the structure is written.
    return info.children[0].children[0].children[0];
}

// The undamaged structure that the quirk and damage cases start from; its table key and its
// translation agree.
Block companyAndProduct() {
    return root({stringFileInfo({table(u"040904B0", {text(u"CompanyName", u"TARNWICK"),
                                                     text(u"ProductName", u"Plexmont")})}),
                 varFileInfo({{0x0409, 0x04B0}})});
}

// --- Building executable files -------------------------------------------------------------------

struct PeResource {
    std::uint32_t type = 16;
    Bytes data;
};

// Differs from the file offset, so a reader that mixes the two lands in the wrong place: data at
// address 0x1058 lies at 0x258 in the file.
constexpr std::uint32_t KSectionAddress = 0x1000;
constexpr std::size_t KSectionFileOffset = 0x200;

// A PE file with one section: ".rsrc" holding the resources (each of its own type, name 1,
// language 0409, data last) or, without resources, ".text" and no resource directory.
Bytes peFile(const std::vector<PeResource>& resources, bool wide = true) {
    Bytes section;
    const std::size_t n = resources.size();
    // The section holds the root directory with an 8-byte entry per type, then a 24-byte directory
    // per resource for its name, another for its language, the 16-byte data entries and last the
    // data. For one resource these start at 0, 24, 48, 72 and 88.
    const std::size_t typeDirs = 16 + 8 * n;
    const std::size_t nameDirs = typeDirs + 24 * n;
    const std::size_t dataEntries = nameDirs + 24 * n;
    std::size_t data = dataEntries + 16 * n;
    put(section, 12, 0, 2);
    put(section, 14, n, 2);
    for (std::size_t i = 0; i < n; ++i) {
        put(section, 16 + 8 * i, resources[i].type, 4);
        // The high bit says that the entry leads to another directory; offsets count from the
        // start of the section. The language entry below has the bit clear and leads to the data
        // entry.
        put(section, 20 + 8 * i, 0x80000000u | (typeDirs + 24 * i), 4);
        put(section, typeDirs + 24 * i + 14, 1, 2);
        put(section, typeDirs + 24 * i + 16, 1, 4);
        put(section, typeDirs + 24 * i + 20, 0x80000000u | (nameDirs + 24 * i), 4);
        put(section, nameDirs + 24 * i + 14, 1, 2);
        put(section, nameDirs + 24 * i + 16, 0x0409, 4);
        put(section, nameDirs + 24 * i + 20, dataEntries + 16 * i, 4);
        data = (data + 3) & ~std::size_t{3};
        // Unlike the directory offsets, this is an address in the loaded image, so the section's
        // address is added.
        put(section, dataEntries + 16 * i, KSectionAddress + data, 4);
        put(section, dataEntries + 16 * i + 4, resources[i].data.size(), 4);
        // The new size is at or past the end of everything written so far, so this only adds
        // padding.
        section.resize(data);
        section.insert(section.end(), resources[i].data.begin(), resources[i].data.end());
        data = section.size();
    }
    if (n == 0) {
        // Replaces the empty directory header written above, so the file has a section but nothing
        // that looks like resources.
        section.assign(64, 0xC3);
    }

    Bytes file;
    put(file, 0, 'M', 1);
    put(file, 1, 'Z', 1);
    put(file, 0x3C, 0x40, 4);
    put(file, 0x40, 0x00004550, 4);
    const std::size_t coff = 0x44;
    const std::size_t optionalSize = wide ? 240 : 224;
    put(file, coff, wide ? 0x8664 : 0x014C, 2);
    put(file, coff + 2, 1, 2);
    put(file, coff + 16, optionalSize, 2);
    put(file, coff + 18, 0x0022, 2);
    const std::size_t optional = coff + 20;
    put(file, optional, wide ? 0x20B : 0x10B, 2);
    // The fixed part takes 112 or 96 bytes; 16 directories of 8 bytes follow it and make up the
    // 240 or 224 above.
    const std::size_t directories = optional + (wide ? 112 : 96);
    put(file, directories - 4, 16, 4);
    if (n != 0) {
        // The resource directory is the third of the 8-byte entries, hence offset 16.
        put(file, directories + 16, KSectionAddress, 4);
        put(file, directories + 20, section.size(), 4);
    }
    const std::size_t header = optional + optionalSize;
    const char* name = n != 0 ? ".rsrc" : ".text";
    for (std::size_t i = 0; name[i] != 0; ++i) {
        put(file, header + i, static_cast<std::uint8_t>(name[i]), 1);
    }
    put(file, header + 8, section.size(), 4);
    put(file, header + 12, KSectionAddress, 4);
    // The size is rounded up to a multiple of 512 but the padding is not written, so the last
    // resource ends the file and a cut of a single byte takes some of it away.
    put(file, header + 16, (section.size() + 0x1FF) & ~std::size_t{0x1FF}, 4);
    put(file, header + 20, KSectionFileOffset, 4);
    file.resize(KSectionFileOffset);
    file.insert(file.end(), section.begin(), section.end());
    return file;
}

struct ElfSection {
    std::string name;
    Bytes contents;
    std::uint32_t type = 1; // PROGBITS
};

// An ELF file of either class and byte order with the given sections and their names' table.
Bytes elfFile(const std::vector<ElfSection>& given, bool wide = true, bool bigEndian = false) {
    std::vector<ElfSection> sections = given;
    // Offset 0 of the name table is the empty name, used by the null section.
    Bytes names(1, 0);
    std::vector<std::size_t> nameAt;
    sections.push_back({".shstrtab", {}, 3});
    for (const ElfSection& s : sections) {
        nameAt.push_back(names.size());
        names.insert(names.end(), s.name.begin(), s.name.end());
        names.push_back(0);
    }
    // Filled only now because the table also holds its own name.
    sections.back().contents = names;

    Bytes file;
    // Only the ELF fields follow the file's byte order; section contents are copied as given, so
    // the version structure stays little-endian in a big-endian file.
    const auto at = [&](std::size_t offset, std::uint64_t value, std::size_t width) {
        put(file, offset, value, width, bigEndian);
    };
    file.resize(wide ? 64 : 52);
    std::vector<std::size_t> offsets;
    for (const ElfSection& s : sections) {
        offsets.push_back(file.size());
        // Even a section that claims to take no room gets its bytes, so that a reader that
        // took them would be seen to.
        file.insert(file.end(), s.contents.begin(), s.contents.end());
    }
    file.resize((file.size() + 7) & ~std::size_t{7});
    const std::size_t table = file.size();
    const std::size_t entry = wide ? 64 : 40;
    // One entry more than there are sections: entry 0 is the null section and stays zero.
    file.resize(table + entry * (sections.size() + 1));

    const std::uint8_t ident[] = {0x7F,
                                  'E',
                                  'L',
                                  'F',
                                  static_cast<std::uint8_t>(wide ? 2 : 1),
                                  static_cast<std::uint8_t>(bigEndian ? 2 : 1),
                                  1};
    std::memcpy(file.data(), ident, sizeof ident);
    at(16, 2, 2);
    at(18, wide ? 62 : 3, 2);
    at(20, 1, 4);
    at(wide ? 0x28 : 0x20, table, wide ? 8 : 4);
    const std::size_t fields = wide ? 0x34 : 0x28;
    at(fields, wide ? 64 : 52, 2);
    at(fields + 6, entry, 2);
    at(fields + 8, sections.size() + 1, 2);
    // The name table is the last section. With two given sections there are four entries, and its
    // index is 3.
    at(fields + 10, sections.size(), 2);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::size_t h = table + entry * (i + 1);
        at(h, nameAt[i], 4);
        at(h + 4, sections[i].type, 4);
        at(h + (wide ? 24 : 16), offsets[i], wide ? 8 : 4);
        at(h + (wide ? 32 : 20), sections[i].contents.size(), wide ? 8 : 4);
    }
    return file;
}

// Replaces a file of the same name, which the damage cases rely on. The file is closed on return,
// so it can be read at once.
QString writeFile(const TempFolder& folder, const QString& name, const Bytes& bytes) {
    const QString path = folder.file(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

// Runs the action and gives the code it fails with, or 0 when it throws nothing; other exceptions
// pass through.
int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::system_error& error) {
        // The message is the system's own text for the code, and nothing else.
        EXPECT_EQ(error.code().category(), std::generic_category());
        EXPECT_STREQ(error.what(), std::strerror(error.code().value()));
        return error.code().value();
    }
    return 0;
}

// The fields in their order, so that a mix-up shows which field got what.
std::vector<QString> fieldsOf(const ExeVersionData& data) {
    return {data.companyName,    data.fileDescription, data.fileVersion,      data.internalName,
            data.legalCopyright, data.legalTrademarks, data.originalFileName, data.productName,
            data.productVersion, data.comments,        data.privateBuild,     data.specialBuild};
}

// The other ten fields stay empty, so a comparison also shows a value that landed where none
// belongs.
ExeVersionData companyAndProductOnly(const QString& company, const QString& product) {
    ExeVersionData data;
    data.companyName = company;
    data.productName = product;
    return data;
}

// --- Reading files -------------------------------------------------------------------------------

TEST(VersionFile, PeWithCompanyAndProductOnly) {
    TempFolder folder;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "PE32+" : "PE32");
        // The name holds spaces, quotes, a percent sign and an umlaut, which must reach the system
        // unchanged. Another resource comes first, so the version has to be found by its type.
        const QString path =
            writeFile(folder, QStringLiteral("Zusammen füg %d \"er\" 'x'.exe"),
                      peFile({{24, Bytes(40, 'x')}, {16, bytesOf(companyAndProduct())}}, wide));
        EXPECT_EQ(fieldsOf(readExeVersionData(path)),
                  fieldsOf(companyAndProductOnly(QStringLiteral("TARNWICK"),
                                                 QStringLiteral("Plexmont"))));
        const FixedFileVersion version = readFixedFileVersion(path);
        EXPECT_EQ(version.major, 1);
        EXPECT_EQ(version.minor, 2);
        EXPECT_EQ(version.release, 3);
        EXPECT_EQ(version.build, 4);
    }
}

TEST(VersionFile, AllTwelveEntriesGoToTheirFields) {
    std::vector<Block> entries;
    std::vector<QString> expected;
    for (const char16_t* key :
         {u"CompanyName", u"FileDescription", u"FileVersion", u"InternalName", u"LegalCopyright",
          u"LegalTrademarks", u"OriginalFileName", u"ProductName", u"ProductVersion", u"Comments",
          u"PrivateBuild", u"SpecialBuild"}) {
        // In reverse order, so that the fields do not merely follow the order of the entries.
        entries.insert(entries.begin(), text(key, std::u16string(key) + u" ünd"));
        // Appended while the entries go in at the front; each value carries its own key, so a
        // swapped pair shows at once.
        expected.push_back(QString::fromUtf16(key) + QStringLiteral(" ünd"));
    }
    const Bytes file = peFile({{16, bytesOf(root({stringFileInfo({table(u"040704E4", entries)}),
                                                  varFileInfo({{0x0407, 0x04E4}})}))}});
    EXPECT_EQ(fieldsOf(versionDataOf(parseVersionInfo(findVersionResource(file)))), expected);
}

TEST(VersionFile, OnlyTheFirstTranslationCounts) {
    // The second translation's table comes first and holds more; the first one's is used.
    const Block info =
        root({stringFileInfo({table(u"040704B0", {text(u"CompanyName", u"Tarnwick GmbH"),
                                                  text(u"ProductName", u"Plexmont"),
                                                  text(u"Comments", u"Bilder")}),
                              table(u"040904B0", {text(u"CompanyName", u"TARNWICK")})}),
              varFileInfo({{0x0409, 0x04B0}, {0x0407, 0x04B0}})});
    // ProductName and Comments are missing from the chosen table and stay empty; they are not
    // filled from the other one.
    EXPECT_EQ(fieldsOf(versionDataOf(parseVersionInfo(bytesOf(info)))),
              fieldsOf(companyAndProductOnly(QStringLiteral("TARNWICK"), {})));
}

TEST(VersionFile, ValueEndsAtItsFirstZero) {
    // The literal needs its length of 9, or the string would end at the zero and the case would
    // test nothing.
    const Block info = root(
        {stringFileInfo({table(u"040904B0", {text(u"CompanyName", std::u16string(u"TARN\0WICK", 9)),
                                             text(u"ProductName", u"Plexmont")})}),
         varFileInfo({{0x0409, 0x04B0}})});
    const ExeVersionData data = versionDataOf(parseVersionInfo(bytesOf(info)));
    EXPECT_EQ(data.companyName, QStringLiteral("TARN"));
    EXPECT_EQ(data.productName, QStringLiteral("Plexmont"));
}

// Ways in which other tools write the structure, which the reader takes as they are.
TEST(VersionFile, WritersQuirksAreAccepted) {
    const auto written = [](auto change) {
        Block info = companyAndProduct();
        change(info);
        return bytesOf(info);
    };
    Bytes padded = bytesOf(companyAndProduct());
    padded.resize(padded.size() + 8);
    // The eight zeros lie inside the root, whose length is raised to cover them.
    put(padded, 0, padded.size(), 2);
    // The right value length for TARNWICK is 9; the cases also give 18, its size in bytes, and 0.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"keys in lower case", written([](Block& b) {
             b.children[0].children[0].key = u"040904b0";
             companyEntry(b).key = u"companyname";
         })},
        {"value length in bytes", written([](Block& b) { companyEntry(b).valueLength *= 2; })},
        {"value length 0", written([](Block& b) { companyEntry(b).valueLength = 0; })},
        {"zero padding after the last block", padded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ExeVersionData data = versionDataOf(parseVersionInfo(c.bytes));
        EXPECT_EQ(data.companyName, QStringLiteral("TARNWICK"));
        EXPECT_EQ(data.productName, QStringLiteral("Plexmont"));
    }
}

TEST(VersionFile, ElfSectionOfEitherClassAndByteOrder) {
    for (const bool wide : {false, true}) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(wide ? "64" : "32") + (bigEndian ? " big" : " little"));
            // The section .plexmont.versions comes first and differs only by its last letter, so a
            // reader that compared just the beginning of the name would take the wrong one.
            const Bytes file = elfFile({{".text", Bytes(16, 0x90)},
                                        {".plexmont.versions", Bytes(8, 1)},
                                        {".plexmont.version", bytesOf(companyAndProduct())}},
                                       wide, bigEndian);
            EXPECT_EQ(findVersionResource(file), bytesOf(companyAndProduct()));
        }
    }
}

// Files that have no version information, or cannot be read, give the system's error for it.
TEST(VersionFile, FailuresGiveTheSystemError) {
    TempFolder folder;
    // Strings without a translation give no way to choose a table, but the fixed part is still
    // there: the first read fails and the second succeeds.
    const Block noTranslation =
        root({stringFileInfo({table(u"040904B0", {text(u"CompanyName", u"TARNWICK")})})});
    Bytes notPe = peFile({{16, bytesOf(companyAndProduct())}});
    put(notPe, 0x40, 'N' | ('E' << 8), 4); // an older kind of program
    const struct {
        const char* what;
        std::optional<Bytes> contents; // none: the file does not exist
        int versionError;
        int fixedError;
    } cases[] = {
        {"missing file", std::nullopt, ENOENT, ENOENT},
        {"empty file", Bytes{}, ENODATA, ENODATA},
        {"text file", Bytes{'P', 'l', 'e', 'x', '\n'}, ENODATA, ENODATA},
        {"too short for a program", Bytes{'M', 'Z', 0}, ENODATA, ENODATA},
        {"MZ file without a PE header", notPe, ENODATA, ENODATA},
        {"PE without resources", peFile({}), ENODATA, ENODATA},
        {"PE without RT_VERSION", peFile({{3, Bytes(64, 1)}, {24, Bytes(20, 'x')}}), ENODATA,
         ENODATA},
        {"no translation table", peFile({{16, bytesOf(noTranslation)}}), ENODATA, 0},
        {"ELF without the section", elfFile({{".text", Bytes(16, 0x90)}}), ENODATA, ENODATA},
        {"ELF section without contents",
         elfFile({{".plexmont.version", bytesOf(companyAndProduct()), 8}}), ENODATA, ENODATA},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.file(QStringLiteral("file %1 ä.exe").arg(++number));
        if (c.contents) {
            writeFile(folder, QFileInfo(path).fileName(), *c.contents);
        }
        EXPECT_EQ(errorOf([&] { readExeVersionData(path); }), c.versionError);
        EXPECT_EQ(errorOf([&] { readFixedFileVersion(path); }), c.fixedError);
    }
    EXPECT_EQ(errorOf([&] { readExeVersionData(folder.path()); }), EISDIR);
}

// --- Damaged structures --------------------------------------------------------------------------

// Every cut of a structure whose root length is made to fit the cut must be refused, except
// where the cut falls between the root's parts: then the parts before it are a whole structure.
TEST(DamagedVersionInfo, EveryCutIsRefusedUnlessItEndsBetweenParts) {
    std::vector<std::pair<std::u16string, std::size_t>> ends;
    Bytes whole;
    write(whole, companyAndProduct(), &ends);
    // The root's header and key take 40 bytes, its fixed part 52; a part may be followed by
    // up to three bytes of zero padding.
    std::vector<std::size_t> wholeAt = {40 + 52};
    // Only the root's direct parts count. StringFileInfo ends at 254, so cuts at 254, 255 and 256
    // pass, as does 92, the root without parts. VarFileInfo ends at 324, the whole size, which the
    // loop below does not reach.
    for (const auto& [key, end] : ends) {
        if (key == u"StringFileInfo" || key == u"VarFileInfo") {
            for (std::size_t at = end; at <= ((end + 3) & ~std::size_t{3}); ++at) {
                wholeAt.push_back(at);
            }
        }
    }
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        // Below two bytes there is no complete length field to set, and put() would make the
        // buffer longer again.
        if (cut >= 2) {
            put(bytes, 0, cut, 2);
        }
        const bool isWhole = std::find(wholeAt.begin(), wholeAt.end(), cut) != wholeAt.end();
        EXPECT_EQ(errorOf([&] { parseVersionInfo(bytes); }), isWhole ? 0 : ENODATA);
        // Cut without fixing the root's length, the structure claims more than there is.
        EXPECT_EQ(errorOf([&] { parseVersionInfo(std::span(whole).first(cut)); }), ENODATA);
    }
}

TEST(DamagedVersionInfo, LyingLengthsAreRefused) {
    const auto damaged = [](auto change) {
        Block info = companyAndProduct();
        change(info);
        return bytesOf(info);
    };
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"root longer than the data", damaged([](Block& b) { b.lengthOverride = 4000; })},
        {"root shorter than its header", damaged([](Block& b) { b.lengthOverride = 6; })},
        {"root not a version structure", damaged([](Block& b) { b.key = u"VS_VERSION_INFX"; })},
        {"fixed part beyond the root", damaged([](Block& b) { b.valueLength = 0xF000; })},
        {"entry longer than its table",
         damaged([&](Block& b) { companyEntry(b).lengthOverride = 300; })},
        {"entry of length 0", damaged([&](Block& b) { companyEntry(b).lengthOverride = 0; })},
        {"entry shorter than a header",
         damaged([&](Block& b) { companyEntry(b).lengthOverride = 5; })},
        {"key without its zero", damaged([&](Block& b) {
             companyEntry(b).keyTerminated = false;
             // The value has to go as well: its closing zero would otherwise end the key further
             // on.
             companyEntry(b).value.clear();
         })},
        {"table of length 7",
         damaged([](Block& b) { b.children[0].children[0].lengthOverride = 7; })},
        {"translation beyond its block",
         damaged([](Block& b) { b.children[1].children[0].valueLength = 400; })},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf([&] { parseVersionInfo(c.bytes); }), ENODATA);
        const QString path =
            writeFile(folder, QStringLiteral("damaged.exe"), peFile({{16, c.bytes}}));
        EXPECT_EQ(errorOf([&] { readExeVersionData(path); }), ENODATA);
    }
}

// The version data lies at the end of the PE files, and before the section table in the ELF
// files: every cut loses something the reader needs.
TEST(DamagedVersionInfo, EveryCutOfAnExecutableIsRefused) {
    const Bytes info = bytesOf(companyAndProduct());
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"PE32", peFile({{16, info}}, false)},
        {"PE32+", peFile({{24, Bytes(20, 'x')}, {16, info}})},
        {"ELF32", elfFile({{".plexmont.version", info}}, false)},
        {"ELF64", elfFile({{".plexmont.version", info}, {".comment", Bytes(5, 'c')}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The uncut file has to work, or the refusals below would prove nothing.
        ASSERT_EQ(findVersionResource(c.file), info);
        for (std::size_t cut = 0; cut < c.file.size(); ++cut) {
            EXPECT_EQ(errorOf([&] { findVersionResource(std::span(c.file).first(cut)); }), ENODATA)
                << cut;
        }
    }
}

// The root's first entry is at 16 in the section and its target at 20. The high bit with offset 0
// leads back to the root, so a reader that followed subdirectories without a limit would not end.
TEST(DamagedVersionInfo, ResourceDirectoryPointingAtItselfIsRefused) {
    Bytes file = peFile({{16, bytesOf(companyAndProduct())}});
    put(file, KSectionFileOffset + 20, 0x80000000u, 4); // the type's subdirectory is the root
    EXPECT_EQ(errorOf([&] { findVersionResource(file); }), ENODATA);
}

// --- The build's own version information ---------------------------------------------------------

TEST(ProgramVersion, TheBuildWritesItIntoTheProgram) {
    // On Linux this path leads to the running program, so the test reads the version information
    // of its own executable.
    const QString self = QStringLiteral("/proc/self/exe");
    const ExeVersionData data = readExeVersionData(self);
    EXPECT_EQ(data.companyName, QStringLiteral("TARNWICK"));
    EXPECT_EQ(data.productName, QStringLiteral("Plexmont"));
    EXPECT_EQ(data.fileVersion, QStringLiteral(PLEXMONT_PROJECT_VERSION));
    EXPECT_EQ(data.productVersion, QStringLiteral(PLEXMONT_PROJECT_VERSION));
    EXPECT_EQ(data.fileDescription, QStringLiteral("Plexmont - joins pictures into one"));
    EXPECT_EQ(data.legalCopyright, QStringLiteral("Copyright (C) 2026 TARNWICK"));
    EXPECT_EQ(data.internalName, QStringLiteral("plexmont"));
    EXPECT_EQ(data.originalFileName, QStringLiteral("plexmont"));

    const FixedFileVersion fixed = readFixedFileVersion(self);
    // The four numbers joined by dots have to equal the version text, so that text needs four
    // parts without leading zeros, such as 2.1.0.0.
    EXPECT_EQ(QStringLiteral("%1.%2.%3.%4")
                  .arg(fixed.major)
                  .arg(fixed.minor)
                  .arg(fixed.release)
                  .arg(fixed.build),
              QStringLiteral(PLEXMONT_PROJECT_VERSION));
}

// --- Fuzzer inputs -------------------------------------------------------------------------------

// What the fuzz target does with an input: take it as an executable file, else as the bare
// structure.
ExeVersionData readAsTheFuzzerDoes(const Bytes& bytes) {
    // Damage in an executable's structure lands in the handler too, and the whole input is then
    // tried as a bare structure; a failure there goes to the caller.
    try {
        return versionDataOf(parseVersionInfo(findVersionResource(bytes)));
    } catch (const std::system_error&) {
        return versionDataOf(parseVersionInfo(bytes));
    }
}

TEST(VersionFuzzInputs, SeedsAreRead) {
    const QStringList seeds = test::filesIn(QStringLiteral(PLEXMONT_VERSIONINFO_FUZZ_DIR "/seeds"));
    // Without this an empty folder would pass with nothing read.
    ASSERT_FALSE(seeds.isEmpty());
    for (const QString& path : seeds) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(readAsTheFuzzerDoes(test::fileByteVector(path)).companyName.isEmpty());
    }
}

} // namespace
} // namespace plexmont
