// Writes a program's VS_VERSIONINFO structure, the bytes that the build links into the section
// ".plexmont.version" and that the program reads back to learn its own name and version.
//
//   makeversioninfo <description> <output>
//
// The description is UTF-8 text in three groups, as cmake/VersionResource.cmake writes it:
//
//   [Fixed]
//   FileVersion=2.1.0.0
//   ProductVersion=2.1.0.0
//   [Translation]
//   Language=0409
//   CodePage=04B0
//   [Strings]
//   CompanyName=...
//
// The strings are written in the order given, into the one string table of the translation.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Turns a text description into a tree of blocks and flattens that tree into one little-endian
// byte stream. The description is read into named groups, its numbers and UTF-8 text are checked
// and converted, and the blocks are nested as root, string table and translation before one
// recursive pass writes them out. A block's total length is left out of the struct because it is
// known only once its children are written. Problems found on the way are thrown as exceptions,
// which main turns into a message and exit code 1.
struct Block {
    std::u16string key;
    std::uint16_t type = 1;        // 1 text, 0 binary
    std::uint16_t valueLength = 0; // characters for text, bytes for binary
    std::vector<std::uint8_t> value;
    std::vector<Block> children;
};

// Low byte first, whatever the byte order of the machine running this: 0x04B0 becomes B0 04.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first, so that 0xFEEF04BD comes out as BD 04 EF FE.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Takes the size of the buffer as the offset in the structure, which holds only while the
// structure starts at index 0 of the buffer. Adds none to three zero bytes.
void pad4(std::vector<std::uint8_t>& out) {
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

// Each block starts on a 32-bit boundary of the structure; wLength covers the block and its
// children with the padding between them, not the padding after the last one.
void write(std::vector<std::uint8_t>& out, const Block& block) {
    pad4(out);
    const std::size_t start = out.size();
    // Holds the place of the length, which is filled in once the children are written.
    put16(out, 0);
    put16(out, block.valueLength);
    put16(out, block.type);
    for (const char16_t c : block.key) {
        put16(out, static_cast<std::uint16_t>(c));
    }
    put16(out, 0);
    // The value needs its own alignment after the key. For the root, 6 bytes of header and 32 of
    // key with its zero make 38, so the 52-byte value starts at 40.
    pad4(out);
    out.insert(out.end(), block.value.begin(), block.value.end());
    for (const Block& child : block.children) {
        write(out, child);
    }
    const std::size_t length = out.size() - start;
    // The length field has 16 bits; a longer block would wrap round to a small length. The check
    // runs at every level, the root included.
    if (length > 0xFFFF) {
        throw std::runtime_error("the version information is longer than 64 KiB");
    }
    // Patched by index, since the buffer may have moved in memory while it grew.
    out[start] = static_cast<std::uint8_t>(length & 0xFF);
    out[start + 1] = static_cast<std::uint8_t>(length >> 8);
}

// Decodes strictly and throws at the first malformed sequence instead of putting in a replacement
// character. The lead byte gives the number of continuation bytes, and each of those adds six
// bits.
std::u16string utf16(const std::string& text) {
    std::u16string result;
    std::size_t i = 0;
    while (i < text.size()) {
        // Plain char may be signed, and a negative value would pass the test for ASCII below.
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
        const unsigned char lead = byte(i);
        std::size_t extra = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            throw std::runtime_error("the text is not UTF-8: " + text);
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
                throw std::runtime_error("the text is not UTF-8: " + text);
            }
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        // The least code point that needs each number of extra bytes. It refuses overlong forms:
        // C0 80 decodes to 0, which is below the 0x80 that two bytes must reach.
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            throw std::runtime_error("the text is not UTF-8: " + text);
        }
        // Code points past 16 bits become a surrogate pair: U+1F600 leaves 0xF600, whose top bits
        // 0x3D give D83D and whose low ten bits 0x200 give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(code));
        }
        i += extra + 1;
    }
    return result;
}

// "2.1.0.0" as the two 32-bit halves of VS_FIXEDFILEINFO; missing parts count as 0.
std::pair<std::uint32_t, std::uint32_t> fixedVersion(const std::string& text) {
    std::uint32_t parts[4] = {0, 0, 0, 0};
    std::istringstream in(text);
    std::string part;
    std::size_t count = 0;
    while (std::getline(in, part, '.')) {
        // The order matters: the count is tested before the array is written, and length and
        // digits before stoul, which then cannot overflow or meet a sign or space.
        if (count == 4 || part.empty() || part.size() > 5 ||
            part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(part) > 0xFFFF) {
            throw std::runtime_error("not a version of up to four numbers below 65536: " + text);
        }
        parts[count++] = static_cast<std::uint32_t>(std::stoul(part));
    }
    if (count == 0) {
        throw std::runtime_error("no version given");
    }
    return {(parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]};
}

// Checks the digits itself because stoul would also take a sign, leading spaces or a 0x prefix.
// With at most four digits the result fits 16 bits.
std::uint16_t hex16(const std::string& text) {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        throw std::runtime_error("not four hexadecimal digits: " + text);
    }
    return static_cast<std::uint16_t>(std::stoul(text, nullptr, 16));
}

// Names the string table by its translation: 0x0409 and 0x04B0 give "040904B0", eight digits and
// the closing zero in nine bytes.
std::u16string hexKey(std::uint16_t language, std::uint16_t codePage) {
    char key[9];
    std::snprintf(key, sizeof key, "%04X%04X", language, codePage);
    return utf16(key);
}

// The first two groups are looked up by name, so a repeated name keeps its last value. The strings
// are a list, which keeps their order and any repeats.
struct Description {
    std::map<std::string, std::string> fixed;
    std::map<std::string, std::string> translation;
    std::vector<std::pair<std::string, std::string>> strings;
};

Description readDescription(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    Description description;
    std::string group;
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so the carriage return of a CRLF line end can still
        // be there.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            // The group's name is not checked here; an unknown one fails at the first Name=Value
            // line under it.
            group = line.substr(1, line.size() - 2);
            continue;
        }
        // Splits at the first equals sign, so a value may be empty or hold further ones. Spaces
        // around either side are kept.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw std::runtime_error("not a Name=Value line: " + line);
        }
        std::string name = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (group == "Fixed") {
            description.fixed[name] = value;
        } else if (group == "Translation") {
            description.translation[name] = value;
        } else if (group == "Strings") {
            description.strings.emplace_back(std::move(name), std::move(value));
        } else {
            throw std::runtime_error("a line outside [Fixed], [Translation] and [Strings]: " +
                                     line);
        }
    }
    return description;
}

// Builds the tree from the leaves up, moving each finished block into its parent. A required name
// that is absent throws; other names in the first two groups are ignored.
std::vector<std::uint8_t> versionInfo(const Description& description) {
    const auto required = [](const std::map<std::string, std::string>& group,
                             const std::string& name) {
        const auto found = group.find(name);
        if (found == group.end()) {
            throw std::runtime_error("the description lacks " + name);
        }
        return found->second;
    };
    const auto [fileHigh, fileLow] = fixedVersion(required(description.fixed, "FileVersion"));
    const auto [productHigh, productLow] =
        fixedVersion(required(description.fixed, "ProductVersion"));
    const std::uint16_t language = hex16(required(description.translation, "Language"));
    const std::uint16_t codePage = hex16(required(description.translation, "CodePage"));

    // The 52 is the size in bytes of the thirteen 32-bit fields put below, and must change with
    // them.
    Block root{u"VS_VERSION_INFO", 0, 52, {}, {}};
    put32(root.value, 0xFEEF04BD); // signature
    put32(root.value, 0x00010000); // structure version 1.0
    put32(root.value, fileHigh);
    put32(root.value, fileLow);
    put32(root.value, productHigh);
    put32(root.value, productLow);
    put32(root.value, 0x3F); // all flags are meaningful ...
    put32(root.value, 0);    // ... and none is set
    put32(root.value, 0);    // VOS_UNKNOWN: not a Windows program
    put32(root.value, 1);    // VFT_APP
    put32(root.value, 0);    // subtype
    put32(root.value, 0);    // file date, not kept
    put32(root.value, 0);

    Block table{hexKey(language, codePage), 1, 0, {}, {}};
    for (const auto& [name, value] : description.strings) {
        Block entry{utf16(name), 1, 0, {}, {}};
        const std::u16string text = utf16(value);
        // The text is stored zero-terminated, so a zero inside it would end it early for a reader.
        if (text.find(u'\0') != std::u16string::npos) {
            throw std::runtime_error("a zero character in " + name);
        }
        for (const char16_t c : text + u'\0') {
            put16(entry.value, static_cast<std::uint16_t>(c));
        }
        // Counts UTF-16 units with the closing zero, so an empty string has length 1. A count too
        // large for 16 bits does not slip through, as write refuses a block of that size.
        entry.valueLength = static_cast<std::uint16_t>(text.size() + 1);
        table.children.push_back(std::move(entry));
    }
    Block strings{u"StringFileInfo", 1, 0, {}, {std::move(table)}};

    // Holds the same pair of numbers as the table's key, here as binary: 0x0409 and 0x04B0 become
    // 09 04 B0 04. Being binary, its length of 4 is in bytes.
    Block translation{u"Translation", 0, 4, {}, {}};
    put16(translation.value, language);
    put16(translation.value, codePage);
    Block vars{u"VarFileInfo", 1, 0, {}, {std::move(translation)}};

    root.children.push_back(std::move(strings));
    root.children.push_back(std::move(vars));
    std::vector<std::uint8_t> out;
    write(out, root);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: makeversioninfo <description> <output>\n";
        return 2;
    }
    try {
        // The whole structure is built before the output is opened, so a bad description leaves an
        // existing output file as it was.
        const std::vector<std::uint8_t> bytes = versionInfo(readDescription(argv[1]));
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so a late write error shows only in the test after
        // it. The incomplete file is then removed, lest a later build step take it for a finished
        // one.
        out.close();
        if (!out) {
            std::remove(argv[2]);
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
        }
    } catch (const std::exception& error) {
        std::cerr << "makeversioninfo: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
