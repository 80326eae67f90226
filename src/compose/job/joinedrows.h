#pragma once

#include "compose/job/picturestore.h"
#include "compose/layout/joinplan.h"
#include "picture/codecs/pngcolortype.h"
#include "picture/rowsource.h"

#include <cstdint>
#include <vector>

namespace plexmont {

// The joined picture as a row source: each band is painted when a writer asks for it, the
// background first and then the rows of the pictures that cross it, so that the joined picture
// is never whole in memory.
class JoinedRows final : public RowSource {
public:
    // plan's pictures are those of store. With opaque, the rows come at 24 bits for a writer
    // that keeps no alpha (JPEG): the colours are the same, and a picture's rows can be decoded
    // straight into the band.
    JoinedRows(const JoinPlan& plan, const PictureStore& store, std::uint32_t backColor,
               bool opaque = false);

    std::int64_t width() const override { return plan_.width; }
    std::int64_t height() const override { return plan_.height; }
    PixelFormat format() const override;
    void paintRows(std::int64_t top, Bitmap& band) const override;
    void stopPainting() const override { store_.abandonPainting(); }

    // The smallest PNG colour type that holds every pixel, from what the store found of each
    // picture and the background where it shows.
    PngColorType pngColorType() const;

private:
    void fillBackground(std::int64_t top, Bitmap& band,
                        const std::vector<const JoinPlan::Place*>& crossing) const;

    const JoinPlan& plan_;
    const PictureStore& store_;
    std::uint32_t backColor_;
    bool opaque_;
};

} // namespace plexmont
