#pragma once

#include "compose/job/picturestore.h"
#include "compose/layout/joinplan.h"
#include "picture/pictureformats.h"
#include "picture/rowsource.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace plexmont {

// The joined picture as a row source: each band is painted when a writer asks for it, the
// background first and then the rows of the pictures that cross it, so that the joined picture
// is whole in memory only for a writer that takes it whole (GIF, WebP).
class JoinedRows final : public RowSource {
public:
    // plan's pictures are those of store. For a writer, the rows come in the pixel format the
    // format table has it ask for: 24 bits where no alpha reaches its file, so that the alpha of
    // a join is dropped here and nowhere else, each pixel with alpha laid onto the background
    // (black where it is transparent), and a picture's rows can be decoded straight into the
    // band; without one, as joined.
    JoinedRows(const JoinPlan& plan, const PictureStore& store, std::uint32_t backColor,
               std::optional<PictureWriter> writer = std::nullopt);

    std::int64_t width() const override { return plan_.width; }
    std::int64_t height() const override { return plan_.height; }
    PixelFormat format() const override { return format_; }
    void paintRows(std::int64_t top, Bitmap& band) const override;
    void stopPainting() const override { store_.abandonPainting(); }

    // What the pictures need, from what the store found of each, and the background where it
    // shows.
    PixelNeeds pixelNeeds() const override;

private:
    PixelFormat joinedFormat() const;
    bool dropsAlpha(int picture, const Bitmap& band) const;
    void paintFlattened(const JoinPlan::Place& place, std::int64_t top, Bitmap& band) const;
    void fillBackground(std::int64_t top, Bitmap& band,
                        const std::vector<const JoinPlan::Place*>& crossing) const;

    const JoinPlan& plan_;
    const PictureStore& store_;
    std::uint32_t backColor_;
    PixelFormat format_;
};

// Whether a writer's file keeps the alpha of a join on this background: never for a format
// without alpha, and not on a colour background, where every pixel is opaque.
bool alphaReachesFile(PictureWriter writer, std::uint32_t backColor);

} // namespace plexmont
