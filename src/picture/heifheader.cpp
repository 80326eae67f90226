#include "picture/heifheader.h"

#include "picture/headerparts.h"

#include <string_view>

namespace plexmont {

namespace {

// Real files reach their item properties within a few dozen boxes.
constexpr int MostBoxes = 1024;

struct Box {
    std::uint64_t content = 0;
    std::uint64_t end = 0;
    ByteReader type;
};

// The boxes of an ISO base media file between from and to, one after another; each costs one
// of the walk's boxes, so that no file makes the walk long.
class BoxWalk {
public:
    explicit BoxWalk(HeaderBytes& bytes) : bytes_(bytes) {}

    std::optional<Box> at(std::uint64_t from, std::uint64_t to) {
        if (from >= to || to - from < 8 || ++boxes_ > MostBoxes) {
            return std::nullopt;
        }
        const ByteReader head = bytes_.read(from, 8);
        std::uint64_t size = head.u32At(0);
        std::uint64_t headerSize = 8;
        if (size == 1) {
            size = bytes_.read(from + 8, 8).u64At(0);
            headerSize = 16;
        } else if (size == 0) {
            size = to - from; // to the end
        }
        if (size < headerSize || size > to - from) {
            return std::nullopt;
        }
        return Box{from + headerSize, from + size, head.sub(4, 4)};
    }

    // The first child of the type between from and to.
    std::optional<Box> find(std::uint64_t from, std::uint64_t to, std::string_view type) {
        for (std::optional<Box> box = at(from, to); box; box = at(box->end, to)) {
            if (holdsText(box->type, 0, type)) {
                return box;
            }
        }
        return std::nullopt;
    }

    HeaderBytes& bytes() { return bytes_; }

private:
    HeaderBytes& bytes_;
    int boxes_ = 0;
};

bool heifBrand(const ByteReader& brand) {
    return holdsText(brand, 0, "heic") || holdsText(brand, 0, "heix") ||
           holdsText(brand, 0, "mif1") || holdsText(brand, 0, "avif");
}

// The largest image spatial extent (ispe) among the item properties, meta/iprp/ipco.
} // namespace

std::optional<PictureHeader> readHeifHeader(HeaderBytes& bytes) {
    BoxWalk walk(bytes);
    const std::optional<Box> type = walk.at(0, bytes.size());
    if (!type || !holdsText(type->type, 0, "ftyp") || type->end - type->content < 8) {
        return std::nullopt;
    }
    bool known = heifBrand(bytes.read(type->content, 4));
    for (std::uint64_t brand = type->content + 8; !known && brand + 4 <= type->end && brand < 4096;
         brand += 4) {
        known = heifBrand(bytes.read(brand, 4));
    }
    if (!known) {
        return std::nullopt;
    }
    // meta is a full box: four bytes of version and flags before its children.
    const std::optional<Box> meta = walk.find(type->end, bytes.size(), "meta");
    const std::optional<Box> properties =
        meta ? walk.find(meta->content + 4, meta->end, "iprp") : std::nullopt;
    const std::optional<Box> container =
        properties ? walk.find(properties->content, properties->end, "ipco") : std::nullopt;
    if (!container) {
        return std::nullopt;
    }
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    for (std::optional<Box> box = walk.at(container->content, container->end); box;
         box = walk.at(box->end, container->end)) {
        if (!holdsText(box->type, 0, "ispe") || box->end - box->content < 12) {
            continue;
        }
        const ByteReader extent = bytes.read(box->content + 4, 8);
        const std::uint64_t w = extent.u32At(0);
        const std::uint64_t h = extent.u32At(4);
        if (w * h > width * height) {
            width = w;
            height = h;
        }
    }
    return madeHeader(HeaderFormat::Heif, width, height, 0);
}

} // namespace plexmont
