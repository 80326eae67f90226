/*
 * Makes HEIF and AVIF test files in memory by taking real coded pictures apart and putting them
 * together again under boxes that need not agree with them. encodedPicture runs heif-enc over
 * seeded noise, and splitEncoded cuts its file into the configuration box and coded data that a
 * CodedPicture carries. FileBuilder then collects properties, items and references, and build
 * turns them into ftyp, meta and mdat. A property has to be registered before an item can name it,
 * since items hold the index that registering returned. The public functions differ only in what
 * they feed the builder, and writeCraftedHeifs puts the results on disk.
 */
#include "craftedheif.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdint>
#include <map>
#include <stdexcept>

namespace plexmont::test {

namespace {

// Big-endian, as HEIF boxes are. The cast keeps the low 16 bits only, so item ids and counts have
// to stay below 65536; the largest id made here is 4068.
void put16(QByteArray& out, std::uint32_t value) {
    out.append(static_cast<char>(value >> 8)).append(static_cast<char>(value));
}

void put32(QByteArray& out, std::uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xffff);
}

// The size field counts its own eight bytes of header, so an empty free box says 8. Exactly four
// characters of type are read.
QByteArray box(const char* type, const QByteArray& content) {
    QByteArray out;
    put32(out, static_cast<std::uint32_t>(8 + content.size()));
    return out.append(type, 4).append(content);
}

// The version is the top byte and the flags are the low 24 bits: (2u << 24) | 1 is version 2 with
// flag 1.
QByteArray fullBox(const char* type, std::uint32_t versionAndFlags, const QByteArray& content) {
    QByteArray head;
    put32(head, versionAndFlags);
    return box(type, head + content);
}

// Every multi-byte read of heif-enc's file comes through here, so a truncated box raises an error
// instead of reading past the buffer. The bytes are taken as unsigned, since a negative char would
// spread its sign over the higher bits.
std::uint32_t get32(const QByteArray& bytes, qsizetype at) {
    if (at < 0 || at + 4 > bytes.size()) {
        throw std::runtime_error("heif-enc's file ends inside a box");
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData() + at);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// Reads the four bytes that end with the wanted two, so that the last two bytes of a file can
// still be read. In return, at must be 2 or more.
std::uint32_t get16(const QByteArray& bytes, qsizetype at) {
    return get32(bytes, at - 2) & 0xffff;
}

// The boxes one after another between from and to: type, start and size of each.
struct Span {
    QByteArray type;
    qsizetype start = 0;
    qsizetype size = 0;
};

// Here from is the first box's header and to is one past the last byte. A size below 8 is refused,
// which also excludes the special sizes 0 (to the end of the file) and 1 (a 64-bit size follows),
// and makes sure that each round moves forward. Fewer than 8 bytes left at the end are ignored.
std::vector<Span> children(const QByteArray& bytes, qsizetype from, qsizetype to) {
    std::vector<Span> boxes;
    while (from + 8 <= to) {
        const qsizetype size = get32(bytes, from);
        if (size < 8 || from + size > to) {
            throw std::runtime_error("heif-enc's file has a box of a size it cannot have");
        }
        boxes.push_back({bytes.mid(from + 4, 4), from, size});
        from += size;
    }
    return boxes;
}

// Gives the first box of that type, as a reference into the caller's vector, which therefore has
// to outlive it. A box that is absent raises an error, so callers need no check.
const Span& child(const std::vector<Span>& boxes, const char* type) {
    for (const Span& found : boxes) {
        if (found.type == type) {
            return found;
        }
    }
    throw std::runtime_error(std::string("heif-enc's file has no ") + type + " box");
}

// The configuration property and the data of each item of a file heif-enc wrote: its iloc gives
// one extent in the file, its ipma the properties.
struct EncodedItems {
    // Keyed by item id. The whole box is kept, header included, so that it can go into another
    // file's property list unchanged.
    std::map<std::uint32_t, QByteArray> config;
    std::map<std::uint32_t, QByteArray> data;
    // Only alpha items have an entry, so being in the map is what counts.
    std::map<std::uint32_t, bool> alpha;
};

// Works in two passes over the same item ids: iloc tells where the coded bytes lie, ipma tells
// which properties belong to them. All positions are offsets from the start of the file, so the
// spans of nested boxes can be used directly.
EncodedItems splitEncoded(const QByteArray& file) {
    const std::vector<Span> top = children(file, 0, file.size());
    const Span& meta = child(top, "meta");
    // meta carries 4 bytes of version and flags after its 8-byte header, so its children start at
    // 12. iprp and ipco are plain boxes whose children start at 8.
    const std::vector<Span> parts = children(file, meta.start + 12, meta.start + meta.size);
    const Span& iloc = child(parts, "iloc");
    const Span& iprp = child(parts, "iprp");
    const std::vector<Span> iprpParts = children(file, iprp.start + 8, iprp.start + iprp.size);
    const Span& ipco = child(iprpParts, "ipco");
    const Span& ipma = child(iprpParts, "ipma");
    const std::vector<Span> properties = children(file, ipco.start + 8, ipco.start + ipco.size);

    EncodedItems items;
    // One cursor for all that follows. The lambda below moves it too, so the fields must be read
    // in exactly the order in which they are stored.
    qsizetype at = iloc.start + 8;
    const std::uint32_t ilocVersion = static_cast<std::uint8_t>(file[at]);
    at += 4;
    // Three field widths in bytes, one in each nibble: 0x4400 means 4-byte offsets, 4-byte lengths
    // and no base offset. The lowest nibble is not used here.
    const std::uint32_t sizes = get16(file, at);
    at += 2;
    const int offsetSize = static_cast<int>(sizes >> 12);
    const int lengthSize = static_cast<int>((sizes >> 8) & 15);
    const int baseSize = static_cast<int>((sizes >> 4) & 15);
    // Reads a field of the given width at the cursor and steps past it. Width 0 means that the
    // field is absent: the value is 0 and the cursor stays.
    const auto number = [&](int size) -> std::uint64_t {
        std::uint64_t value = 0;
        if (size == 8) {
            value = (std::uint64_t{get32(file, at)} << 32) | get32(file, at + 4);
        } else if (size == 4) {
            value = get32(file, at);
        } else if (size != 0) {
            throw std::runtime_error("heif-enc's iloc has a field size it cannot have");
        }
        at += size;
        return value;
    };
    const std::uint32_t count = get16(file, at);
    at += 2;
    for (std::uint32_t item = 0; item < count; ++item) {
        // Ids and the count above are read as 16 bits, the layout of iloc versions 0 and 1.
        const std::uint32_t id = get16(file, at);
        at += 2;
        at += ilocVersion > 0 ? 2 : 0; // construction method: heif-enc writes 0
        at += 2;                       // data reference index
        const std::uint64_t base = number(baseSize);
        const std::uint32_t extents = get16(file, at);
        at += 2;
        QByteArray data;
        for (std::uint32_t k = 0; k < extents; ++k) {
            // The offset has to be read before the length, in statements of their own, because
            // each call moves the cursor.
            const std::uint64_t offset = base + number(offsetSize);
            const std::uint64_t length = number(lengthSize);
            // An item split over several extents is joined in the order listed.
            data += file.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(length));
        }
        items.data[id] = data;
    }

    at = ipma.start + 8;
    // The low flag bit selects the width of the property indices below.
    const std::uint32_t flags = get32(file, at) & 0xffffff;
    at += 4;
    const std::uint32_t entries = get32(file, at);
    at += 4;
    for (std::uint32_t entry = 0; entry < entries; ++entry) {
        const std::uint32_t id = get16(file, at);
        at += 2;
        const int associations = static_cast<std::uint8_t>(file[at++]);
        for (int k = 0; k < associations; ++k) {
            std::uint32_t index = 0;
            // The top bit of an index marks the property as essential and is masked off: 0x8003 in
            // the wide form and 0x83 in the narrow one both mean property 3.
            if ((flags & 1) != 0) {
                index = get16(file, at) & 0x7fff;
                at += 2;
            } else {
                index = static_cast<std::uint8_t>(file[at++]) & 0x7f;
            }
            // Indices count from 1 and 0 stands for no property, hence the skip here and the
            // subtraction below.
            if (index == 0 || index > properties.size()) {
                continue;
            }
            const Span& property = properties[index - 1];
            if (property.type == "hvcC" || property.type == "av1C") {
                items.config[id] = file.mid(property.start, property.size);
            } else if (property.type == "auxC") {
                // Any auxC counts as alpha; the kind of auxiliary picture it names is not read.
                items.alpha[id] = true;
            }
        }
    }
    return items;
}

// The same seed gives the same pixels, so a run can be repeated, while different seeds keep tiles
// apart. With alpha, the alpha byte is random as well.
QImage noise(int side, bool alpha, unsigned seed) {
    QImage image(side, side, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const std::uint32_t pixel = random.generate();
            image.setPixel(x, y, alpha ? pixel : (pixel | 0xff000000u));
        }
    }
    return image;
}

// An item of a file to build: its type, its properties (indices into the file's list, from 1),
// its data, kept in idat or in mdat.
struct Item {
    // References and the primary item name an item by this id, so it must be unique within the
    // file. FileBuilder does not check that.
    std::uint32_t id = 0;
    const char* type = "hvc1";
    std::vector<int> properties;
    QByteArray data;
    // Chooses the construction method written to iloc: 1 with offsets counted from the start of
    // idat, or 0 with offsets counted from the start of the file.
    bool inItemData = false;
    bool sharesData = false; // located at the data of the item before it, with none of its own
};

// One entry of iref. The order of the targets matters for a grid, whose cells take them row by
// row, and a target may be repeated.
struct Reference {
    const char* type = "dimg";
    std::uint32_t from = 0;
    std::vector<std::uint32_t> to;
};

// Gathers the parts of one file and lays them out at the end. The order of items_ fixes both the
// offsets in iloc and the order of the data in mdat. Nothing is checked against the coded
// pictures, which is what lets a file contradict them. build is const, so it leaves the collected
// parts as they were.
class FileBuilder {
public:
    explicit FileBuilder(bool av1) : av1_(av1) {}

    // The size after the push is the new property's index counted from 1, as ipma wants it: the
    // first call returns 1. Equal boxes are not merged; items that share a property pass the same
    // index.
    int property(const QByteArray& whole) {
        properties_.push_back(whole);
        return static_cast<int>(properties_.size());
    }
    // Declares a size, whatever the coded data holds.
    int extent(std::uint32_t width, std::uint32_t height) {
        QByteArray sides;
        put32(sides, width);
        put32(sides, height);
        return property(fullBox("ispe", 0, sides));
    }
    void add(Item item) { items_.push_back(std::move(item)); }
    void refer(Reference reference) { references_.push_back(std::move(reference)); }

    // A coded picture's item (and its alpha item, referring to it) under id and id + 1000.
    void addCoded(std::uint32_t id, const CodedPicture& picture, int declaredSide = 0,
                  int alphaSide = 0) {
        // Zero stands for the true side, so only tests that want a false ispe pass one.
        const int side = declaredSide > 0 ? declaredSide : picture.side;
        const char* type = av1_ ? "av01" : "hvc1";
        // A braced list is evaluated from left to right, so the configuration is registered before
        // the extent.
        add({id, type, {property(picture.config), extent(side, side)}, picture.data});
        if (!picture.alphaData.isEmpty()) {
            // Without a size of its own the alpha follows the colour's declared side, not its
            // coded one.
            const int alpha = alphaSide > 0 ? alphaSide : side;
            const QByteArray urn = av1_ ? QByteArray("urn:mpeg:mpegB:cicp:systems:auxiliary:alpha")
                                        : QByteArray("urn:mpeg:hevc:2015:auxid:1");
            add({id + 1000,
                 type,
                 {property(picture.alphaConfig), extent(alpha, alpha),
                  property(fullBox("auxC", 0, urn + QByteArray(1, '\0')))},
                 picture.alphaData});
            // The reference runs from the alpha item to the colour it belongs to, not the other
            // way.
            refer({"auxl", id + 1000, {id}});
        }
    }

    // padding: empty free boxes between ftyp and meta.
    QByteArray build(std::uint32_t primary, int padding = 0) const {
        const QByteArray brand = av1_ ? "avif" : "heic";
        QByteArray ftyp = brand;
        put32(ftyp, 0);
        // After the major brand and a minor version of 0 come the compatible brands: mif1 for the
        // general image format, then the coding's own.
        ftyp += "mif1" + brand;
        QByteArray head = box("ftyp", ftyp);
        for (int k = 0; k < padding; ++k) {
            head += box("free", {});
        }
        // The boxes' sizes do not depend on the offsets written into iloc.
        const QByteArray probe = meta(primary, 0);
        // The 8 is mdat's header, so the offset passed is that of mdat's first content byte. With
        // no padding ftyp takes 24 bytes; a meta of 300 bytes would then give 24 + 300 + 8 = 332.
        return head + meta(primary, static_cast<std::uint32_t>(head.size() + probe.size() + 8)) +
               mdat();
    }

private:
    QByteArray meta(std::uint32_t primary, std::uint32_t mdatData) const {
        // Four zero bytes, the handler type for pictures, twelve reserved bytes and an empty name
        // with its terminator.
        QByteArray handler;
        put32(handler, 0);
        handler += "pict";
        handler += QByteArray(12, '\0') + QByteArray(1, '\0');
        QByteArray pitm;
        put16(pitm, primary);

        QByteArray infos;
        put16(infos, static_cast<std::uint32_t>(items_.size()));
        for (const Item& item : items_) {
            QByteArray entry;
            put16(entry, item.id);
            put16(entry, 0);
            // The final zero ends an empty item name.
            entry.append(item.type, 4).append('\0');
            // Every item but the primary is hidden, as encoders mark tiles and alpha.
            infos += fullBox("infe", (2u << 24) | (item.id == primary ? 0 : 1), entry);
        }

        QByteArray references;
        for (const Reference& reference : references_) {
            QByteArray entry;
            put16(entry, reference.from);
            put16(entry, static_cast<std::uint32_t>(reference.to.size()));
            for (const std::uint32_t to : reference.to) {
                put16(entry, to);
            }
            references += box(reference.type, entry);
        }

        QByteArray container;
        for (const QByteArray& property : properties_) {
            container += property;
        }
        QByteArray associations;
        put32(associations, static_cast<std::uint32_t>(items_.size()));
        for (const Item& item : items_) {
            put16(associations, item.id);
            // The count is a single byte, so an item can have at most 255 properties.
            associations.append(static_cast<char>(item.properties.size()));
            for (const int index : item.properties) {
                // Two-byte indices are right only together with the flag 1 given to ipma below.
                // Without it a reader would take each byte for an index of its own.
                put16(associations, static_cast<std::uint32_t>(index));
            }
        }

        // iloc version 1: 4-byte offsets and lengths, no base offset, a construction method.
        QByteArray locations;
        put16(locations, 0x4400);
        put16(locations, static_cast<std::uint32_t>(items_.size()));
        QByteArray itemData;
        // Follows the place of the next item's data in mdat, while last and lastSize remember the
        // item placed there most recently.
        std::uint32_t inFile = mdatData;
        std::uint32_t last = mdatData;
        std::uint32_t lastSize = 0;
        for (const Item& item : items_) {
            put16(locations, item.id);
            put16(locations, item.inItemData ? 1 : 0);
            put16(locations, 0);
            put16(locations, 1);
            // Repeats the latest location in mdat and adds no bytes, so any number of items can
            // point at one tile. An item that does hold data in mdat has to come first, or the
            // location is an empty one.
            if (item.sharesData) {
                put32(locations, last);
                put32(locations, lastSize);
                continue;
            }
            put32(locations,
                  item.inItemData ? static_cast<std::uint32_t>(itemData.size()) : inFile);
            put32(locations, static_cast<std::uint32_t>(item.data.size()));
            if (item.inItemData) {
                itemData += item.data;
            } else {
                // Kept before inFile moves on. If mdat starts at 332 and the items hold 500 and
                // 300 bytes, they are located at 332 and 832.
                last = inFile;
                lastSize = static_cast<std::uint32_t>(item.data.size());
                inFile += lastSize;
            }
        }

        // iloc is version 1 because version 0 has no field for the construction method written
        // above.
        QByteArray content = fullBox("hdlr", 0, handler) + fullBox("pitm", 0, pitm) +
                             fullBox("iloc", 1u << 24, locations) + fullBox("iinf", 0, infos);
        if (!references.isEmpty()) {
            content += fullBox("iref", 0, references);
        }
        content += box("iprp", box("ipco", container) + fullBox("ipma", 1, associations));
        // Items kept in idat may all be empty, as the identities are, and then the box is left
        // out.
        if (!itemData.isEmpty()) {
            content += box("idat", itemData);
        }
        return fullBox("meta", 0, content);
    }

    // Must take the same items in the same order as the loop that fills iloc, or every later
    // offset would point into another item's data.
    QByteArray mdat() const {
        QByteArray data;
        for (const Item& item : items_) {
            if (!item.inItemData && !item.sharesData) {
                data += item.data;
            }
        }
        return box("mdat", data);
    }

    bool av1_;
    std::vector<QByteArray> properties_;
    std::vector<Item> items_;
    std::vector<Reference> references_;
};

// Rows and columns are stored less one, so each must be from 1 to 256. One row of two tiles on 128
// x 64 gives the bytes 00 00 00 01 00 80 00 40. A side above 65535 sets the flag and makes both
// sides four bytes wide.
QByteArray gridData(int rows, int columns, std::uint32_t width, std::uint32_t height) {
    const bool wide = width > 0xffff || height > 0xffff;
    QByteArray data;
    data.append('\0').append(wide ? '\1' : '\0');
    data.append(static_cast<char>(rows - 1)).append(static_cast<char>(columns - 1));
    if (wide) {
        put32(data, width);
        put32(data, height);
    } else {
        put16(data, width);
        put16(data, height);
    }
    return data;
}

// The flag 1 makes the sizes and layer offsets 32 bits wide. Each layer lies at 0,0, and one layer
// makes 2 + 8 + 8 + 8 = 26 bytes.
QByteArray overlayData(std::uint32_t width, std::uint32_t height, int layers) {
    QByteArray data;
    data.append('\0').append('\1');
    data += QByteArray(8, '\xff'); // the fill colour
    put32(data, width);
    put32(data, height);
    for (int k = 0; k < layers; ++k) {
        put32(data, 0);
        put32(data, 0);
    }
    return data;
}

// A grid item (id 1) over tiles given by their picture, each coded once under 100 + k, referred
// to in the order of refs (indices into tiles).
QByteArray gridOver(const std::vector<CodedPicture>& tiles, const std::vector<int>& refs, int rows,
                    int columns, std::uint32_t width, std::uint32_t height, bool withExtent = true,
                    int padding = 0) {
    // The first tile decides the coding of the whole file, so tiles must not be empty nor mix HEVC
    // and AV1.
    FileBuilder file(tiles.front().av1);
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        file.addCoded(static_cast<std::uint32_t>(100 + k), tiles[k]);
    }
    Reference grid{"dimg", 1, {}};
    for (const int ref : refs) {
        grid.to.push_back(static_cast<std::uint32_t>(100 + ref));
    }
    file.refer(grid);
    // A grid needs no ispe of its own: its description gives its size.
    std::vector<int> properties;
    if (withExtent) {
        properties.push_back(file.extent(width, height));
    }
    // The description goes into idat, which leaves mdat to the coded tiles alone.
    file.add({1, "grid", properties, gridData(rows, columns, width, height), true});
    return file.build(1, padding);
}

std::vector<int> eachOnce(int count) {
    std::vector<int> refs;
    for (int k = 0; k < count; ++k) {
        refs.push_back(k);
    }
    return refs;
}

} // namespace

// Everything is read back before the function returns, because the temporary folder goes away with
// it. Each call is a run of the encoder, which is why callers reuse the result where they can.
CodedPicture encodedPicture(int side, bool av1, bool alpha, unsigned seed) {
    const QTemporaryDir folder;
    const QString input = folder.filePath("tile.png");
    const QString output = folder.filePath(av1 ? "tile.avif" : "tile.heic");
    if (!folder.isValid() || !noise(side, alpha, seed).save(input)) {
        throw std::runtime_error("cannot write the picture for heif-enc");
    }
    QStringList arguments{"-q", "50", input, "-o", output};
    if (av1) {
        arguments.prepend("-A");
    }
    QProcess encoder;
    encoder.setProcessChannelMode(QProcess::MergedChannels);
    encoder.start("heif-enc", arguments);
    // Waiting also fails when the program cannot be started, so a machine without heif-enc ends up
    // here too. The merged channels put the encoder's error output into the message.
    if (!encoder.waitForFinished(60'000) || encoder.exitStatus() != QProcess::NormalExit ||
        encoder.exitCode() != 0) {
        throw std::runtime_error("heif-enc failed: " + encoder.readAll().toStdString());
    }
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("heif-enc wrote no file");
    }
    const EncodedItems items = splitEncoded(file.readAll());
    CodedPicture picture;
    picture.av1 = av1;
    picture.side = side;
    // Sorts the items into colour and alpha by their auxC property. Items without a coding
    // configuration are not in this map and are passed over.
    for (const auto& [id, config] : items.config) {
        const bool isAlpha = items.alpha.contains(id);
        (isAlpha ? picture.alphaConfig : picture.config) = config;
        (isAlpha ? picture.alphaData : picture.data) = items.data.at(id);
    }
    if (picture.config.isEmpty() || picture.data.isEmpty() ||
        (alpha && picture.alphaData.isEmpty())) {
        throw std::runtime_error("heif-enc's file holds no coded picture");
    }
    return picture;
}

// Each tile gets a seed of its own and so its own run of heif-enc: 3 x 2 tiles take six runs with
// seeds 11 to 16. Note that gridOver takes the rows before the columns.
QByteArray gridHeif(int columns, int rows, int tileSide, int width, int height, bool withExtent) {
    std::vector<CodedPicture> tiles;
    for (int k = 0; k < columns * rows; ++k) {
        tiles.push_back(encodedPicture(tileSide, false, false, 11 + static_cast<unsigned>(k)));
    }
    return gridOver(tiles, eachOnce(columns * rows), rows, columns,
                    static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                    withExtent);
}

// The references are columns * rows zeros, all of them naming tile 0, so the encoder runs only
// once whatever the size of the grid.
QByteArray aliasGridHeif(int columns, int rows, int tileSide, int width, int height) {
    return gridOver({encodedPicture(tileSide, false, false, 1)},
                    std::vector<int>(static_cast<std::size_t>(columns * rows), 0), rows, columns,
                    static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

// The four pictures at the top are shared by most cases to save encoder runs; eleven are needed in
// all. Both codings are used, so heif-enc must be able to write AVIF as well as HEIC.
std::vector<CraftedHeif> craftedHeifs() {
    const CodedPicture tile = encodedPicture(64, false, false, 1);
    const CodedPicture other = encodedPicture(64, false, false, 2);
    const CodedPicture small = encodedPicture(32, false, false, 3);
    const CodedPicture tiny = encodedPicture(16, false, false, 4);
    std::vector<CraftedHeif> files;

    // Some 709 megapixels claimed over 8192 coded ones. Without an ispe only the grid's own
    // description states that size.
    files.push_back({"grid-canvas-lies.heic",
                     gridOver({tile, other}, {0, 1}, 1, 2, 31316, 22644, false),
                     "a 31,316 x 22,644 canvas over two tiles of 64 x 64"});
    files.push_back({"alias-grid.heic", aliasGridHeif(63, 63, 64, 63 * 64, 63 * 64),
                     "63 x 63 references to one tile"});
    {
        // 63 x 63 tile items of their own, all located at one tile's data.
        FileBuilder file(false);
        // Registered once for all 3969 tiles, which keeps the property list at two entries.
        const std::vector<int> properties{file.property(tile.config), file.extent(64, 64)};
        Reference grid{"dimg", 1, {}};
        for (std::uint32_t k = 0; k < 63 * 63; ++k) {
            // Only the first tile stores its data, and the later ones repeat its location. The
            // copies of the data they are given are ignored.
            file.add({100 + k, "hvc1", properties, tile.data, false, k > 0});
            grid.to.push_back(100 + k);
        }
        file.refer(grid);
        file.add({1, "grid", {}, gridData(63, 63, 63 * 64, 63 * 64), true});
        files.push_back(
            {"shared-data-grid.heic", file.build(1), "63 x 63 tiles located at one tile's data"});
    }
    // More boxes before meta than the header reader walks: only libheif sees the canvas.
    files.push_back({"padded-grid.heic",
                     gridOver({tile, other}, {0, 1}, 1, 2, 20000, 20000, false, 20000),
                     "a 20,000 x 20,000 canvas over two tiles, past 20,000 empty boxes"});
    files.push_back({"grid-extra-tiles.heic",
                     gridOver({tile, other, tile, other, tile}, eachOnce(5), 2, 2, 128, 128),
                     "five tiles in a grid of two by two"});
    files.push_back({"grid-unequal-tiles.heic", gridOver({tile, small}, {0, 1}, 1, 2, 80, 32),
                     "tiles of 64 and 32 pixels in one grid"});
    files.push_back({"grid-outside-canvas.heic",
                     gridOver({tile, other, tile, other}, eachOnce(4), 1, 4, 64, 64),
                     "three columns of tiles beyond a 64 x 64 canvas"});
    {
        // A flipped byte in the grid's description: its width's high byte.
        QByteArray flipped = gridOver({tile, other}, {0, 1}, 1, 2, 128, 64);
        // The description is searched for by its eight bytes; it lies in idat, ahead of the coded
        // data. Byte 4 is the width's high byte, so 00 80 becomes ff 80 and 128 turns into 65408.
        const qsizetype description = flipped.indexOf(gridData(1, 2, 128, 64));
        flipped[description + 4] = static_cast<char>(~flipped[description + 4]);
        files.push_back({"flipped.heic", flipped, "a flipped byte in the grid's width"});
    }
    {
        const QByteArray whole = gridOver({tile, other}, {0, 1}, 1, 2, 128, 64);
        // mdat is the last box, so the cut takes the end of the coded data first.
        files.push_back({"cut.heic", whole.left(whole.size() * 2 / 3), "a grid cut short"});
    }
    {
        FileBuilder file(false);
        file.addCoded(1, tiny, 20000);
        files.push_back({"ispe-lies.heic", file.build(1), "20,000 x 20,000 declared, 16 coded"});
    }
    {
        FileBuilder file(false);
        file.addCoded(1, tile, 16);
        files.push_back({"ispe-smaller.heic", file.build(1), "16 x 16 declared, 64 coded"});
    }
    {
        FileBuilder file(false);
        file.addCoded(100, tile);
        file.refer({"dimg", 1, {100}});
        file.add({1, "iovl", {file.extent(20000, 20000)}, overlayData(20000, 20000, 1), true});
        files.push_back({"overlay-huge.heic", file.build(1), "a 20,000 x 20,000 overlay canvas"});
    }
    {
        FileBuilder file(false);
        file.addCoded(100, tile);
        // Item 1 is derived from item 2 and item 2 from item 1, so following the references does
        // not end at any coded picture.
        file.refer({"dimg", 1, {2}});
        file.refer({"dimg", 2, {1}});
        file.add({1, "iden", {}, {}, true});
        file.add({2, "iden", {}, {}, true});
        files.push_back({"iden-loop.heic", file.build(1), "identities that refer to each other"});
    }
    for (const bool av1 : {false, true}) {
        // The colour of one picture with the alpha of another, coded at its own size.
        const CodedPicture colour = encodedPicture(128, av1, true, 5);
        const char* extension = av1 ? ".avif" : ".heic";
        for (const int side : {256, 64}) {
            CodedPicture mixed = colour;
            const CodedPicture alpha = encodedPicture(side, av1, true, 6);
            mixed.alphaConfig = alpha.alphaConfig;
            mixed.alphaData = alpha.alphaData;
            FileBuilder file(av1);
            // The alpha's ispe gives its true side, so the disagreement with the colour's size is
            // the only oddity in these files.
            file.addCoded(1, mixed, 0, side);
            files.push_back(
                {QString(side > 128 ? "alpha-larger" : "alpha-smaller") + extension, file.build(1),
                 QString("an alpha item of %1 x %1 over a colour of 128 x 128").arg(side)});
        }
    }
    return files;
}

// Stops at the first failure and leaves the files already written. The folder must exist; a file
// of the same name is overwritten.
bool writeCraftedHeifs(const QString& folder) {
    for (const CraftedHeif& crafted : craftedHeifs()) {
        QFile file(QDir(folder).filePath(crafted.name));
        if (!file.open(QIODevice::WriteOnly) || file.write(crafted.bytes) != crafted.bytes.size()) {
            return false;
        }
    }
    return true;
}

} // namespace plexmont::test
