#include "compose/job/joinedrows.h"

#include "picture/color/backgroundcolor.h"
#include "picture/color/flattening.h"

#include <algorithm>
#include <vector>

namespace plexmont {

bool alphaReachesFile(PictureWriter writer, std::uint32_t backColor) {
    return outputTraits(writer).alpha != AlphaWritten::Never && backColor == TransparentColor;
}

JoinedRows::JoinedRows(const JoinPlan& plan, const PictureStore& store, std::uint32_t backColor,
                       std::optional<PictureWriter> writer)
    : plan_(plan), store_(store), backColor_(backColor),
      format_(writer && !alphaReachesFile(*writer, backColor) ? PixelFormat::Bgr24
                                                              : joinedFormat()) {}

PixelFormat JoinedRows::joinedFormat() const {
    return plan_.firstAsLoaded ? store_.format(plan_.places.front().picture) : PixelFormat::Bgra32;
}

void JoinedRows::paintRows(std::int64_t top, Bitmap& band) const {
    const std::int64_t end = top + band.height();
    std::vector<const JoinPlan::Place*> crossing;
    for (const JoinPlan::Place& place : plan_.places) {
        if (place.size.width > 0 && place.at.y < end && place.at.y + place.size.height > top) {
            crossing.push_back(&place);
        }
    }
    try {
        if (!plan_.firstAsLoaded) {
            fillBackground(top, band, crossing);
        }
        for (const JoinPlan::Place* place : crossing) {
            if (dropsAlpha(place->picture, band)) {
                paintFlattened(*place, top, band);
            } else {
                store_.paintInto(place->picture, band, place->at.x, place->at.y - top);
            }
        }
    } catch (...) {
        // The bands below wait for this one's rows of the pictures decoded as they are painted;
        // those above wait for none of this band's.
        for (const JoinPlan::Place* place : crossing) {
            store_.abandonPainting(place->picture);
        }
        throw;
    }
}

bool JoinedRows::dropsAlpha(int picture, const Bitmap& band) const {
    return band.format() == PixelFormat::Bgr24 && store_.format(picture) == PixelFormat::Bgra32;
}

// Copying the colour bytes alone would make a 30% shadow solid and every soft edge a hard fringe:
// the pixels are laid onto the background the band has, black where it is transparent, as what a
// transparent background shows once its alpha is gone. They pass through a few rows at a time so
// that a band in flight costs little more than its own bytes.
void JoinedRows::paintFlattened(const JoinPlan::Place& place, std::int64_t top,
                                Bitmap& band) const {
    constexpr std::int64_t PassBytes = 256 << 10;
    const std::int64_t passRows = std::max<std::int64_t>(1, PassBytes / (place.size.width * 4));
    const std::int64_t end = std::min(band.height(), place.at.y + place.size.height - top);
    for (std::int64_t first = std::max<std::int64_t>(0, place.at.y - top); first < end;
         first += passRows) {
        Bitmap rows(place.size.width, std::min(passRows, end - first), PixelFormat::Bgra32);
        store_.paintInto(place.picture, rows, 0, place.at.y - top - first);
        flattenInto(rows, band, place.at.x, first, backColor_);
    }
}

// Only the background no picture covers is filled: rows of photos side by side have next to none,
// and the band's bytes are written once instead of twice.
void JoinedRows::fillBackground(std::int64_t top, Bitmap& band,
                                const std::vector<const JoinPlan::Place*>& crossing) const {
    const Bgra background = backgroundPixel(backColor_);
    std::vector<std::pair<std::int64_t, std::int64_t>> covered;
    for (std::int64_t row = 0; row < band.height(); ++row) {
        const std::int64_t y = top + row;
        covered.clear();
        for (const JoinPlan::Place* place : crossing) {
            if (place->at.y <= y && y < place->at.y + place->size.height) {
                covered.emplace_back(place->at.x, place->at.x + place->size.width);
            }
        }
        // Sorting by left edge lets one sweep find the gaps: with width 100, covered 10-40 and
        // 50-100 leave 0-10 and 40-50 to fill.
        std::sort(covered.begin(), covered.end());
        std::int64_t x = 0;
        for (const auto& [from, to] : covered) {
            if (from > x) {
                band.fillRect(x, row, from - x, 1, background);
            }
            // max keeps x from moving back when a range lies inside an earlier one.
            x = std::max(x, to);
        }
        if (x < band.width()) {
            band.fillRect(x, row, band.width() - x, 1, background);
        }
    }
}

PixelNeeds JoinedRows::pixelNeeds() const {
    PixelNeeds needs;
    for (const JoinPlan::Place& place : plan_.places) {
        const PixelNeeds picture = store_.needs(place.picture);
        needs.color = needs.color || picture.color;
        needs.alpha = needs.alpha || picture.alpha;
    }
    if (!plan_.firstAsLoaded && plan_.showsBackground()) {
        const Bgra background = backgroundPixel(backColor_);
        needs.color = needs.color || background.r != background.g || background.g != background.b;
        needs.alpha = needs.alpha || background.a != 255;
    }
    needs.alpha = needs.alpha && format_ == PixelFormat::Bgra32;
    return needs;
}

} // namespace plexmont
