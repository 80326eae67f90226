#include "compose/job/joinedrows.h"

#include "picture/color/backgroundcolor.h"

namespace plexmont {

JoinedRows::JoinedRows(const JoinPlan& plan, const PictureStore& store, std::uint32_t backColor)
    : plan_(plan), store_(store), backColor_(backColor) {}

PixelFormat JoinedRows::format() const {
    return plan_.firstAsLoaded ? store_.format(plan_.places.front().picture) : PixelFormat::Bgra32;
}

void JoinedRows::paintRows(std::int64_t top, Bitmap& band) const {
    const std::int64_t end = top + band.height();
    if (!plan_.firstAsLoaded) {
        band.fill(backgroundPixel(backColor_));
    }
    for (const JoinPlan::Place& place : plan_.places) {
        if (place.at.y < end && place.at.y + place.size.height > top) {
            store_.paintInto(place.picture, band, place.at.x, place.at.y - top);
        }
    }
}

PngColorType JoinedRows::pngColorType() const {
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
    if (needs.color) {
        return needs.alpha ? PngColorType::Rgba : PngColorType::Rgb;
    }
    return needs.alpha ? PngColorType::GreyAlpha : PngColorType::Grey;
}

} // namespace plexmont
