// The HEIF header reader against files put together around real coded tiles: the canvas it
// reports follows the primary item's derivation, and the files whose boxes lie are refused by
// every check that uses the header.
#include "craftedheif.h"
#include "picture/codecs/heifdecoder.h"
#include "picture/heifheader.h"
#include "picture/pictureheader.h"

#include <gtest/gtest.h>
#include <map>

namespace plexmont {
namespace {

std::span<const std::uint8_t> span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

TEST(HeifHeader, ATrueGridReportsItsCanvasAndIsNotRefused) {
    for (const bool withExtent : {true, false}) {
        SCOPED_TRACE(withExtent ? "with an ispe" : "without an ispe");
        // 2 x 2 tiles of 64 cover 120 x 100, the last row and column cut.
        const QByteArray grid = test::gridHeif(2, 2, 64, 120, 100, withExtent);
        const std::optional<PictureHeader> header = readPictureHeader(span(grid));
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->format, HeaderFormat::Heif);
        EXPECT_EQ(header->width, 120);
        EXPECT_EQ(header->height, 100);
        EXPECT_FALSE(refuseDeclaredSize(*header, 0).has_value());
        const std::optional<DecodedPicture> decoded = decodeHeif(span(grid), DecodeLimits{});
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->bitmap.width(), 120);
        EXPECT_EQ(decoded->bitmap.height(), 100);
        EXPECT_EQ(decoded->damage, Damage::None);
    }
}

// Each crafted file: the size its header reports and whether the header refuses it, or that
// only the decoder can tell (no header: the canvas is unknowable, or the lie lies in the pixels).
TEST(HeifHeader, FilesWhoseBoxesLieAreRefusedBeforeDecoding) {
    struct Expected {
        std::int64_t width = 0; // 0: no header
        std::int64_t height = 0;
        bool refusedByHeader = false;
        bool refusedByDecoder = false;
        bool damaged = false;
    };
    const std::map<QString, Expected> expected = {
        {"grid-canvas-lies.heic", {31316, 22644, true, true}},
        {"alias-grid.heic", {4032, 4032, true, true}},
        {"shared-data-grid.heic", {4032, 4032, true, true}},
        {"grid-extra-tiles.heic", {128, 128, true, true}},
        {"grid-unequal-tiles.heic", {80, 32, true, true}},
        {"grid-outside-canvas.heic", {64, 64, true, true}},
        {"flipped.heic", {0xff80, 64, true, true}}, // 128 with its high byte flipped
        {"ispe-lies.heic", {20000, 20000, true, true}},
        {"ispe-smaller.heic", {16, 16, false, true}},
        {"overlay-huge.heic", {20000, 20000, true, true}},
        {"iden-loop.heic", {0, 0, false, true}},
        {"padded-grid.heic", {0, 0, false, true}},
        {"alpha-larger.heic", {128, 128, false, false, true}},
        {"alpha-smaller.heic", {128, 128, false, false, true}},
        {"alpha-larger.avif", {128, 128, false, false, true}},
        {"alpha-smaller.avif", {128, 128, false, false, true}},
    };
    for (const test::CraftedHeif& crafted : test::craftedHeifs()) {
        SCOPED_TRACE(crafted.name.toStdString() + ": " + crafted.lie.toStdString());
        const auto found = expected.find(crafted.name);
        if (found == expected.end()) {
            continue; // the cut file: what remains of it depends on where the cut falls
        }
        const Expected& e = found->second;
        const std::optional<PictureHeader> header = readPictureHeader(span(crafted.bytes));
        ASSERT_EQ(header.has_value(), e.width > 0);
        if (header) {
            EXPECT_EQ(header->width, e.width);
            EXPECT_EQ(header->height, e.height);
            EXPECT_EQ(refuseDeclaredSize(*header, 0) == SizeRefusal::NotInFile, e.refusedByHeader);
        }
        if (e.refusedByDecoder) {
            EXPECT_THROW(decodeHeif(span(crafted.bytes), DecodeLimits{}), PictureRefused);
            continue;
        }
        const std::optional<DecodedPicture> decoded =
            decodeHeif(span(crafted.bytes), DecodeLimits{});
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->bitmap.width(), 128);
        EXPECT_EQ(decoded->damage != Damage::None, e.damaged);
    }
}

} // namespace
} // namespace plexmont
