/*
 * Works out, without decoding, the size a HEIF picture shows and the most pixels its data can
 * account for. HeifItems::read first fills maps keyed by item id from the children of meta; layout
 * then starts at the primary item and resolves grids, overlays and identities recursively down to
 * coded items. One HeaderBytes budget and one BoxWalk count serve the whole pass. A missing
 * required box gives nothing, items that disagree give a layout marked contradictory, and a read
 * past the file, a box or the budget raises ByteRangeError, which the span overload turns into
 * nothing.
 */
#include "picture/heifheader.h"

#include "picture/headerparts.h"
#include "picture/mostpixels.h"
#include "platform/bytesource.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace plexmont {

namespace {

// Real files reach their item properties within a few dozen boxes; a grid's item infos count
// one box a tile, and the largest grids of cameras hold a few hundred tiles.
constexpr int MostBoxes = 16384;

// Derivations real files make are one or two deep (a grid of coded tiles, an identity over it).
constexpr int MostDerivationDepth = 8;

using Box = IsoBox;

// The boxes of an ISO base media file between from and to, one after another; each costs one
// of the walk's boxes, so that no file makes the walk long.
class BoxWalk {
public:
    explicit BoxWalk(HeaderBytes& bytes) : bytes_(bytes) {}

    std::optional<Box> at(std::uint64_t from, std::uint64_t to) {
        // The count runs over the whole walk and is not reset for a new parent. Call 16385 returns
        // nothing, which the loops take for the end of the list, so they stop with what they have
        // gathered so far.
        if (++boxes_ > MostBoxes) {
            return std::nullopt;
        }
        return readIsoBox(bytes_, from, to);
    }

    // The first child of the type between from and to.
    std::optional<Box> find(std::uint64_t from, std::uint64_t to, std::string_view type) {
        // A sibling starts where the box before it ends, so one box that does not fit ends the
        // search: there is no telling where the next would begin.
        for (std::optional<Box> box = at(from, to); box; box = at(box->end, to)) {
            if (holdsText(box->type, 0, type)) {
                return box;
            }
        }
        return std::nullopt;
    }

private:
    HeaderBytes& bytes_;
    int boxes_ = 0;
};

// Reads big-endian numbers of the sizes the boxes declare, one after another, within a box.
class FieldReader {
public:
    FieldReader(HeaderBytes& bytes, std::uint64_t at, std::uint64_t end)
        : bytes_(bytes), at_(at), end_(end) {}

    // Moves on by size bytes at each call, so fields must be read in file order, unused ones
    // included. A size of 0 stands for a field the box leaves out: it gives 0 and reads nothing.
    std::uint64_t next(unsigned size) {
        if (size == 0) {
            return 0;
        }
        // Checked against the box's end, not the file's, so a field never runs into the next box:
        // at 98 with the end at 100, four bytes raise the error. The min keeps the subtraction
        // from wrapping should the position lie past the end.
        if (size > end_ - std::min(at_, end_)) {
            throw ByteRangeError();
        }
        const ByteReader field = bytes_.read(at_, size);
        at_ += size;
        switch (size) {
        case 1:
            return field.u8At(0);
        case 2:
            return field.u16At(0);
        case 3: // a full box's flags
            // Bytes 01 02 03 give 0x0102 shifted to 0x010200, then 0x010203.
            return (std::uint64_t{field.u16At(0)} << 8) | field.u8At(2);
        case 4:
            return field.u32At(0);
        case 8:
            return field.u64At(0);
        default:
            throw ByteRangeError();
        }
    }

    std::uint64_t position() const { return at_; }

private:
    HeaderBytes& bytes_;
    std::uint64_t at_;
    std::uint64_t end_;
};

using ItemId = std::uint32_t;

// The offset already includes the item's base offset and counts from the start of the file or of
// idat's content, as the Location says. A length of 0 means up to the end of that space.
struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct Location {
    bool inItemData = false; // construction method 1: within idat
    std::vector<Extent> extents;
};

struct Size {
    std::uint64_t width = 0;
    std::uint64_t height = 0;

    // Sides come from fields of at most 32 bits, so the product fits 64 bits.
    std::uint64_t pixels() const { return width * height; }
    bool operator==(const Size&) const = default;
};

// What an item resolves to: its size before the primary's own transforms, and the pixels its
// coded data can hold.
struct Resolved {
    Size size;
    std::uint64_t mostPixels = 0;
};

// Thrown where the items cannot describe a picture: an unknown item, a loop, a missing size, tiles
// that do not fit their grid. It is kept apart from ByteRangeError because the layout is still
// reported, marked contradictory.
struct Contradiction {};

// Holds the item graph of one meta box. Call read first, and layout only once read has returned
// true. The byte source and the walk are held by reference and must outlive this object; the boxes
// kept here are positions in the file, whose content is read when it is needed.
class HeifItems {
public:
    HeifItems(HeaderBytes& bytes, BoxWalk& walk) : bytes_(bytes), walk_(walk) {}

    // meta's children; false where one a decoder needs is missing.
    bool read(const Box& meta) {
        // meta is a full box: four bytes of version and flags before its children.
        std::optional<Box> properties;
        for (std::optional<Box> box = walk_.at(meta.content + 4, meta.end); box;
             box = walk_.at(box->end, meta.end)) {
            if (holdsText(box->type, 0, "pitm")) {
                FieldReader fields(bytes_, box->content, box->end);
                const std::uint64_t version = fields.next(1);
                fields.next(3);
                primary_ = static_cast<ItemId>(fields.next(version == 0 ? 2 : 4));
                primarySeen_ = true;
            } else if (holdsText(box->type, 0, "iinf")) {
                readItemInfos(*box);
            } else if (holdsText(box->type, 0, "iloc")) {
                readLocations(*box);
            } else if (holdsText(box->type, 0, "iref")) {
                readReferences(*box);
            } else if (holdsText(box->type, 0, "iprp")) {
                properties = box;
            } else if (holdsText(box->type, 0, "idat")) {
                itemData_ = *box;
            }
        }
        // Without iinf, iloc, iref or idat the maps just stay empty. An unlisted primary then
        // fails in resolve as a contradiction rather than here as a missing box.
        if (!primarySeen_ || !properties) {
            return false;
        }
        const std::optional<Box> container =
            walk_.find(properties->content, properties->end, "ipco");
        if (!container) {
            return false;
        }
        // Every child is kept, whatever its type, because ipma names properties by their place in
        // ipco; leaving out an unknown one would shift all those after it.
        for (std::optional<Box> box = walk_.at(container->content, container->end); box;
             box = walk_.at(box->end, container->end)) {
            properties_.push_back(*box);
        }
        // A second pass over iprp, since it may hold several ipma boxes; their associations add
        // up.
        for (std::optional<Box> box = walk_.at(properties->content, properties->end); box;
             box = walk_.at(box->end, properties->end)) {
            if (holdsText(box->type, 0, "ipma")) {
                readAssociations(*box);
            }
        }
        return true;
    }

    // Turns the maps into the picture's shown size and pixel bound. A contradiction anywhere below
    // the primary item ends up here, while a ByteRangeError goes on to the caller.
    HeifLayout layout() {
        HeifLayout layout;
        try {
            const Resolved primary = resolve(primary_, 0);
            Size size = primary.size;
            // The primary's own transforms, in the order a decoder applies them: clap, then irot.
            if (const std::optional<Box> clap = property(primary_, "clap")) {
                size = cropped(*clap, size);
            }
            // The angle counts quarter turns, so only an odd value swaps the sides: with 1 or 3,
            // 4032 by 3024 becomes 3024 by 4032, and with 2 it stays.
            if (const std::optional<Box> irot = property(primary_, "irot")) {
                if (irot->size() >= 1 && (bytes_.byteAt(irot->content) & 1) != 0) {
                    std::swap(size.width, size.height);
                }
            }
            layout.width = static_cast<std::int64_t>(std::min(size.width, LargestHeaderSide));
            layout.height = static_cast<std::int64_t>(std::min(size.height, LargestHeaderSide));
            layout.mostPixels =
                static_cast<std::int64_t>(std::min<std::uint64_t>(primary.mostPixels, INT64_MAX));
            // Compared with the size before clap and irot, because the alpha item is resolved
            // without its transforms too.
            layout.alphaOfAnotherSize = alphaOfAnotherSize(primary.size);
        } catch (const Contradiction&) {
            layout.contradictory = true;
            layout.mostPixels = 0;
            // A grid's or an overlay's own canvas stays known however its parts contradict it.
            if (const std::optional<Size> canvas = declaredCanvas(primary_)) {
                layout.width =
                    static_cast<std::int64_t>(std::min(canvas->width, LargestHeaderSide));
                layout.height =
                    static_cast<std::int64_t>(std::min(canvas->height, LargestHeaderSide));
            }
        }
        return layout;
    }

private:
    // Fills types_ from the infe boxes. An item that gets no entry here counts as unknown, and
    // resolve refuses it.
    void readItemInfos(const Box& iinf) {
        FieldReader fields(bytes_, iinf.content, iinf.end);
        const std::uint64_t version = fields.next(1);
        fields.next(3);
        fields.next(version == 0 ? 2 : 4); // the count, which the boxes themselves tell
        for (std::optional<Box> box = walk_.at(fields.position(), iinf.end); box;
             box = walk_.at(box->end, iinf.end)) {
            if (!holdsText(box->type, 0, "infe")) {
                continue;
            }
            FieldReader entry(bytes_, box->content, box->end);
            const std::uint64_t entryVersion = entry.next(1);
            entry.next(3);
            if (entryVersion < 2) {
                continue; // no item type before version 2
            }
            const ItemId id = static_cast<ItemId>(entry.next(entryVersion == 2 ? 2 : 4));
            entry.next(2); // protection index
            // The four characters are kept as one big-endian number, the form isType takes apart
            // again: "grid" is 0x67726964.
            types_[id] = static_cast<std::uint32_t>(entry.next(4));
        }
    }

    // Fills locations_. The layout of each entry depends on the version and on the field sizes
    // declared up front, so every field is read in turn even where its value is dropped. Versions
    // above 2 are left alone, and their items then have no data.
    void readLocations(const Box& iloc) {
        FieldReader fields(bytes_, iloc.content, iloc.end);
        const std::uint64_t version = fields.next(1);
        fields.next(3);
        if (version > 2) {
            return;
        }
        const std::uint64_t sizes = fields.next(2);
        const auto fieldSize = [](std::uint64_t nibble) -> unsigned {
            return nibble == 4 || nibble == 8 ? static_cast<unsigned>(nibble) : 0;
        };
        // Four nibbles give the sizes of offset, length, base offset and index: 0x4480 means 4, 4,
        // 8 and none. The last one counts from version 1 on.
        const unsigned offsetSize = fieldSize(sizes >> 12);
        const unsigned lengthSize = fieldSize((sizes >> 8) & 15);
        const unsigned baseOffsetSize = fieldSize((sizes >> 4) & 15);
        const unsigned indexSize = version == 0 ? 0 : fieldSize(sizes & 15);
        const std::uint64_t count = fields.next(version < 2 ? 2 : 4);
        for (std::uint64_t item = 0; item < count; ++item) {
            const ItemId id = static_cast<ItemId>(fields.next(version < 2 ? 2 : 4));
            Location location;
            if (version > 0) {
                // The construction method sits in the low four bits of its two bytes.
                location.inItemData = (fields.next(2) & 15) == 1;
            }
            fields.next(2); // data reference index
            const std::uint64_t base = fields.next(baseOffsetSize);
            const std::uint64_t extents = fields.next(2);
            for (std::uint64_t k = 0; k < extents; ++k) {
                fields.next(indexSize);
                const std::uint64_t offset = fields.next(offsetSize);
                const std::uint64_t length = fields.next(lengthSize);
                location.extents.push_back({base + offset, length});
            }
            // An id listed twice keeps its last location.
            locations_[id] = std::move(location);
        }
    }

    // Collects what items are derived from and which auxiliaries belong to them. Item ids take 2
    // bytes in version 0 and 4 in later ones, for both ends of a reference.
    void readReferences(const Box& iref) {
        FieldReader head(bytes_, iref.content, iref.end);
        const unsigned idSize = head.next(1) == 0 ? 2 : 4;
        head.next(3);
        for (std::optional<Box> box = walk_.at(head.position(), iref.end); box;
             box = walk_.at(box->end, iref.end)) {
            const bool derived = holdsText(box->type, 0, "dimg");
            const bool auxiliary = holdsText(box->type, 0, "auxl");
            if (!derived && !auxiliary) {
                continue;
            }
            FieldReader fields(bytes_, box->content, box->end);
            const ItemId from = static_cast<ItemId>(fields.next(idSize));
            const std::uint64_t count = fields.next(2);
            std::vector<ItemId> to;
            for (std::uint64_t k = 0; k < count; ++k) {
                to.push_back(static_cast<ItemId>(fields.next(idSize)));
            }
            if (derived) {
                // Order and repeats are kept, because resolveGrid compares the number of
                // references with the number of cells.
                std::vector<ItemId>& parts = derivedFrom_[from];
                parts.insert(parts.end(), to.begin(), to.end());
            } else {
                // An auxl reference points from the auxiliary to its master, but the lookup goes
                // the other way, so it is stored reversed: 5 referring to 1 becomes
                // auxiliaries_[1] holding 5.
                for (const ItemId master : to) {
                    auxiliaries_[master].push_back(from);
                }
            }
        }
    }

    // Fills associations_ with indices into properties_. Bit 0 of the flags makes each association
    // two bytes instead of one, and the version sets the width of the item id.
    void readAssociations(const Box& ipma) {
        FieldReader fields(bytes_, ipma.content, ipma.end);
        const std::uint64_t version = fields.next(1);
        const std::uint64_t flags = fields.next(3);
        const std::uint64_t count = fields.next(4);
        for (std::uint64_t entry = 0; entry < count; ++entry) {
            const ItemId id = static_cast<ItemId>(fields.next(version < 1 ? 2 : 4));
            const std::uint64_t associations = fields.next(1);
            std::vector<std::size_t>& indices = associations_[id];
            for (std::uint64_t k = 0; k < associations; ++k) {
                const std::uint64_t value = fields.next((flags & 1) != 0 ? 2 : 1);
                // The top bit marks a property as essential and is masked off. The rest counts
                // from 1, with 0 for no property: the byte 0x83 gives 3, stored as 2.
                const std::uint64_t index = value & ((flags & 1) != 0 ? 0x7fff : 0x7f);
                if (index > 0) {
                    indices.push_back(static_cast<std::size_t>(index - 1));
                }
            }
        }
    }

    // The first match in the item's association order wins. Indices are checked here, not when
    // they are stored, so one past the end of ipco is passed over.
    std::optional<Box> property(ItemId id, std::string_view type) const {
        const auto found = associations_.find(id);
        if (found == associations_.end()) {
            return std::nullopt;
        }
        for (const std::size_t index : found->second) {
            if (index < properties_.size() && holdsText(properties_[index].type, 0, type)) {
                return properties_[index];
            }
        }
        return std::nullopt;
    }

    std::optional<Size> extent(ItemId id) {
        const std::optional<Box> ispe = property(id, "ispe");
        if (!ispe || ispe->size() < 12) {
            return std::nullopt;
        }
        // The sides follow four bytes of version and flags, hence the 12 bytes asked for above.
        const ByteReader sides = bytes_.read(ispe->content + 4, 8);
        return Size{sides.u32At(0), sides.u32At(4)};
    }

    bool isType(ItemId id, std::string_view type) const {
        const auto found = types_.find(id);
        if (found == types_.end()) {
            return false;
        }
        const std::uint32_t code = found->second;
        return type.size() == 4 && static_cast<char>(code >> 24) == type[0] &&
               static_cast<char>(code >> 16) == type[1] &&
               static_cast<char>(code >> 8) == type[2] && static_cast<char>(code) == type[3];
    }

    // The bytes of an item's data that lie within the file (or idat): what evidence it carries.
    std::uint64_t dataBytes(ItemId id) const {
        const auto found = locations_.find(id);
        if (found == locations_.end()) {
            return 0;
        }
        const std::uint64_t start = found->second.inItemData ? itemData_.content : 0;
        const std::uint64_t end = found->second.inItemData ? itemData_.end : bytes_.size();
        std::uint64_t total = 0;
        for (const Extent& part : found->second.extents) {
            // The first test catches an offset so large that the sum wraps round; the second
            // passes over an extent that starts at or past the end.
            if (start + part.offset < start || start + part.offset >= end) {
                continue;
            }
            const std::uint64_t room = end - (start + part.offset);
            // Only bytes really there count: in a file of 1000 bytes, an extent at 900 with length
            // 500 adds 100, and so does one with length 0.
            total += part.length == 0 ? room : std::min(part.length, room);
        }
        return total;
    }

    // Where an item's data starts, in the file or in idat; nothing for a derived item.
    std::optional<std::pair<bool, std::uint64_t>> dataStart(ItemId id) const {
        // A derived item gets no start because its own data is only a description of its parts.
        // Evidence then cannot match it with another item and counts it by itself.
        const auto found = locations_.find(id);
        if (found == locations_.end() || found->second.extents.empty() ||
            derivedFrom_.contains(id)) {
            return std::nullopt;
        }
        return std::pair{found->second.inItemData, found->second.extents.front().offset};
    }

    // The pixels the parts of a derived picture can hold, each part's data counted once: items
    // located at the same data are one picture however many they are.
    struct Evidence {
        std::set<std::pair<bool, std::uint64_t>> starts;
        std::uint64_t pixels = 0;

        void add(const std::optional<std::pair<bool, std::uint64_t>>& start, std::uint64_t most) {
            // Three tiles with the same start and 1000 pixels each add 1000, not 3000. The first
            // one added sets the amount.
            if (start && !starts.insert(*start).second) {
                return;
            }
            // Stops at the largest value instead of wrapping, which would turn a huge sum into a
            // small bound.
            pixels = most > UINT64_MAX - pixels ? UINT64_MAX : pixels + most;
        }
    };

    // The first bytes of an item's data (a grid's or an overlay's description).
    std::optional<ByteReader> data(ItemId id, std::size_t count) {
        // Looks at the first extent only and may return fewer bytes than asked for, so the caller
        // has to check the size before reading fields.
        const auto found = locations_.find(id);
        if (found == locations_.end() || found->second.extents.empty()) {
            return std::nullopt;
        }
        const Extent& first = found->second.extents.front();
        const std::uint64_t start =
            (found->second.inItemData ? itemData_.content : 0) + first.offset;
        const std::uint64_t end = found->second.inItemData ? itemData_.end : bytes_.size();
        if (start < first.offset || start >= end) {
            return std::nullopt;
        }
        const std::uint64_t length = first.length == 0 ? end - start : first.length;
        count = static_cast<std::size_t>(std::min<std::uint64_t>({count, length, end - start}));
        return bytes_.read(start, count);
    }

    // A grid's rows and columns and an overlay's or a grid's output size, from its data.
    struct Canvas {
        // Rows and columns stay 0 for an overlay, which has no cells.
        std::uint64_t rows = 0;
        std::uint64_t columns = 0;
        Size size;
    };

    // Gives nothing for items of other types and for descriptions too short for the fields they
    // announce. The grid bytes 00 00 07 05 0F C0 0B D0 read as 8 rows, 6 columns and a canvas of
    // 4032 by 3024.
    std::optional<Canvas> canvas(ItemId id) {
        const bool grid = isType(id, "grid");
        if (!grid && !isType(id, "iovl")) {
            return std::nullopt;
        }
        // grid: version, flags, rows - 1, columns - 1; iovl: version, flags, four fill values.
        const std::size_t before = grid ? 4 : 10;
        // Asks for the longer form, with 32-bit sides, before the flag that tells the form is
        // known. A shorter answer is fine as long as the checks below find room for the form in
        // use.
        const std::optional<ByteReader> head = data(id, before + 8);
        if (!head || head->size() < before) {
            return std::nullopt;
        }
        const bool wide = (head->u8At(1) & 1) != 0;
        if (head->size() < before + (wide ? 8 : 4)) {
            return std::nullopt;
        }
        Canvas canvas;
        if (grid) {
            canvas.rows = head->u8At(2) + 1u;
            canvas.columns = head->u8At(3) + 1u;
        }
        canvas.size = wide ? Size{head->u32At(before), head->u32At(before + 4)}
                           : Size{head->u16At(before), head->u16At(before + 2)};
        return canvas;
    }

    // Runs while a contradiction is being handled, so a failed read must not escape and lose the
    // layout; the sides are then left as they were.
    std::optional<Size> declaredCanvas(ItemId id) {
        try {
            if (const std::optional<Canvas> found = canvas(id)) {
                return found->size;
            }
        } catch (const ByteRangeError&) {
        }
        return std::nullopt;
    }

    // The bounds take a signed byte count, so a larger one is clamped before the cast.
    static std::uint64_t mostCodedPixels(bool hevc, std::uint64_t bytes) {
        const auto clamped = static_cast<std::int64_t>(std::min<std::uint64_t>(bytes, INT64_MAX));
        return static_cast<std::uint64_t>(hevc ? mostHevcPixels(clamped) : mostAv1Pixels(clamped));
    }

    // Every step down the derivations goes through here, which is what keeps the recursion finite.
    // The primary item starts at depth 0, and depth 8 is the last allowed.
    Resolved resolve(ItemId id, int depth) {
        if (depth > MostDerivationDepth || onPath_.contains(id) || !types_.contains(id)) {
            throw Contradiction();
        }
        // Holds only the items between the primary and this one, so the same tile may serve two
        // branches while an item that leads back to itself is refused.
        onPath_.insert(id);
        Resolved resolved = resolveItem(id, depth);
        onPath_.erase(id);
        if (resolved.size.pixels() == 0) {
            throw Contradiction();
        }
        return resolved;
    }

    // Chooses by item type how the size is found: grids and overlays declare it in their data, an
    // identity takes over its single part's, and the rest need an ispe property. Call it through
    // resolve, which makes the checks on depth, loops and empty sizes.
    Resolved resolveItem(ItemId id, int depth) {
        const auto parts = derivedFrom_.find(id);
        const std::vector<ItemId> none;
        const std::vector<ItemId>& from = parts == derivedFrom_.end() ? none : parts->second;
        if (isType(id, "grid")) {
            return resolveGrid(id, from, depth);
        }
        if (isType(id, "iovl")) {
            const std::optional<Canvas> overlay = canvas(id);
            if (!overlay || from.empty()) {
                throw Contradiction();
            }
            // The canvas is only as large as the layers' data can fill: a fill colour costs no
            // bytes, so a vast canvas over a small layer is no picture.
            Evidence evidence;
            // The set drops repeated layers, so stacking one layer many times adds no pixels.
            for (const ItemId layer : std::set<ItemId>(from.begin(), from.end())) {
                const Resolved part = resolve(layer, depth + 1);
                // A part adds no more than its own area, however many pixels its bytes might code.
                evidence.add(dataStart(layer), std::min(part.mostPixels, part.size.pixels()));
            }
            return {overlay->size, evidence.pixels};
        }
        if (isType(id, "iden")) {
            if (from.size() != 1) {
                throw Contradiction();
            }
            return resolve(from.front(), depth + 1);
        }
        const std::optional<Size> size = extent(id);
        if (!size) {
            throw Contradiction();
        }
        const bool hevc = isType(id, "hvc1");
        if (hevc || isType(id, "av01")) {
            // A coded item's bound comes from the bytes present, not from its declared size, so a
            // large ispe over little data shows up as a low bound.
            return {*size, mostCodedPixels(hevc, dataBytes(id))};
        }
        // Other codings (JPEG, uncompressed) set no bound of their own here.
        return {*size, size->pixels()};
    }

    // Resolves the tiles and checks that they match each other and the canvas. The size is the
    // canvas the grid declares; the bound comes from the tiles' data.
    Resolved resolveGrid(ItemId id, const std::vector<ItemId>& tiles, int depth) {
        const std::optional<Canvas> grid = canvas(id);
        // Rows and columns are at least 1 each, so a grid that passes has at least one tile and
        // distinct cannot be empty below.
        if (!grid || tiles.size() != grid->rows * grid->columns) {
            throw Contradiction();
        }
        // Each tile counts once: a tile referenced again adds decoding, not evidence.
        std::map<ItemId, Resolved> distinct;
        for (const ItemId tile : tiles) {
            if (!distinct.contains(tile)) {
                distinct.emplace(tile, resolve(tile, depth + 1));
            }
        }
        const Size tileSize = distinct.begin()->second.size;
        Evidence evidence;
        for (const auto& [tile, resolved] : distinct) {
            // All tiles must share one size, or the cover test below, which multiplies a single
            // tile's sides, would mean nothing.
            if (!(resolved.size == tileSize)) {
                throw Contradiction();
            }
            evidence.add(dataStart(tile), std::min(resolved.mostPixels, tileSize.pixels()));
        }
        const std::uint64_t mostPixels = evidence.pixels;
        // The tiles must cover the canvas, and no whole row or column of them lie beyond it.
        const Size canvasSize = grid->size;
        // With tiles 512 wide and a canvas 4032 wide, 8 columns pass: 4096 covers it and the last
        // starts at 3584. With 7 columns 3584 falls short, and with 9 the last would start at
        // 4096, beyond the canvas.
        if (grid->columns * tileSize.width < canvasSize.width ||
            grid->rows * tileSize.height < canvasSize.height ||
            (grid->columns - 1) * tileSize.width >= canvasSize.width ||
            (grid->rows - 1) * tileSize.height >= canvasSize.height) {
            throw Contradiction();
        }
        return {canvasSize, mostPixels};
    }

    static std::uint64_t fraction(const ByteReader& clap, std::size_t at) {
        const std::uint32_t numerator = clap.u32At(at);
        const std::uint32_t denominator = clap.u32At(at + 4);
        // Rounds down, so 4033 / 2 gives 2016. A zero denominator gives 0, which cropped takes as
        // no usable aperture.
        return denominator == 0 ? 0 : numerator / denominator;
    }

    // An aperture that is cut short, empty or larger than the picture is ignored and the size
    // stays as it was. Only the width and height fractions are read; the offsets after them move
    // the crop without changing its size.
    Size cropped(const Box& clap, Size size) {
        if (clap.size() < 16) {
            return size;
        }
        const ByteReader aperture = bytes_.read(clap.content, 16);
        const std::uint64_t width = fraction(aperture, 0);
        const std::uint64_t height = fraction(aperture, 8);
        if (width == 0 || height == 0 || width > size.width || height > size.height) {
            return size;
        }
        return {width, height};
    }

    // Whether the primary's alpha plane differs in size from its colour. The first auxiliary whose
    // auxC names it as alpha decides; others, such as depth maps, are passed over.
    bool alphaOfAnotherSize(const Size& colour) {
        const auto found = auxiliaries_.find(primary_);
        if (found == auxiliaries_.end()) {
            return false;
        }
        for (const ItemId auxiliary : found->second) {
            const std::optional<Box> type = property(auxiliary, "auxC");
            if (!type || type->size() < 5) {
                continue;
            }
            // The type text follows four bytes of version and flags. 64 bytes are enough for
            // either name below, and comparing only the start lets a closing zero or further data
            // follow.
            const ByteReader urn = bytes_.read(
                type->content + 4,
                static_cast<std::size_t>(std::min<std::uint64_t>(type->size() - 4, 64)));
            const std::string_view text(reinterpret_cast<const char*>(urn.bytes().data()),
                                        urn.size());
            if (!text.starts_with("urn:mpeg:hevc:2015:auxid:1") &&
                !text.starts_with("urn:mpeg:mpegB:cicp:systems:auxiliary:alpha")) {
                continue;
            }
            try {
                return !(resolve(auxiliary, 1).size == colour);
            } catch (const Contradiction&) {
                // An alpha item that cannot be resolved counts as one of another size and leaves
                // the colour picture's own result standing.
                return true;
            }
        }
        return false;
    }

    HeaderBytes& bytes_;
    BoxWalk& walk_;
    ItemId primary_ = 0;
    bool primarySeen_ = false;
    // Stays empty, with content and end both 0, where there is no idat; extents said to lie in it
    // then yield no data.
    Box itemData_;
    std::map<ItemId, std::uint32_t> types_;
    std::map<ItemId, Location> locations_;
    std::map<ItemId, std::vector<ItemId>> derivedFrom_;
    std::map<ItemId, std::vector<ItemId>> auxiliaries_;
    std::map<ItemId, std::vector<std::size_t>> associations_;
    // In ipco's order, which the indices in associations_ rely on.
    std::vector<Box> properties_;
    std::set<ItemId> onPath_;
};

} // namespace

std::optional<HeifLayout> readHeifLayout(HeaderBytes& bytes) {
    BoxWalk walk(bytes);
    // The file type box, whose brands the recogniser has read.
    const std::optional<Box> type = walk.at(0, bytes.size());
    if (!type) {
        return std::nullopt;
    }
    const std::optional<Box> meta = walk.find(type->end, bytes.size(), "meta");
    // The four bytes are meta's version and flags, which HeifItems::read skips without checking.
    if (!meta || meta->size() < 4) {
        return std::nullopt;
    }
    HeifItems items(bytes, walk);
    if (!items.read(*meta)) {
        return std::nullopt;
    }
    return items.layout();
}

std::optional<HeifLayout> readHeifLayout(std::span<const std::uint8_t> bytes) {
    try {
        const ByteSource source(bytes);
        HeaderBytes header(source);
        return readHeifLayout(header);
    } catch (const ByteRangeError&) {
        // Cut short or past the budget: nothing to say of it.
    }
    return std::nullopt;
}

// Turns the layout into the common header. madeHeader gives nothing for a side of 0, so the
// contradiction is noted only where a header came back.
std::optional<PictureHeader> readHeifHeader(HeaderBytes& bytes) {
    const std::optional<HeifLayout> layout = readHeifLayout(bytes);
    if (!layout) {
        return std::nullopt;
    }
    // The bound is at least 1, even for a layout with no evidence at all, and exactly 1 for a
    // contradictory one, whose own bound is 0.
    std::optional<PictureHeader> header =
        madeHeader(HeaderFormat::Heif, static_cast<std::uint64_t>(layout->width),
                   static_cast<std::uint64_t>(layout->height),
                   layout->contradictory ? 1 : std::max<std::int64_t>(1, layout->mostPixels));
    if (header && layout->contradictory) {
        header->contradiction = HeifContradiction;
    }
    return header;
}

} // namespace plexmont
