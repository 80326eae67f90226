/*
 * Chooses the PNG colour type for a picture and gives the samples each type stores per pixel.
 */
#include "picture/codecs/pngcolortype.h"

namespace plexmont {

int channelsOf(PngColorType type) {
    switch (type) {
    case PngColorType::Grey:
        return 1;
    case PngColorType::GreyAlpha:
        return 2;
    case PngColorType::Rgb:
        return 3;
    case PngColorType::Rgba:
        return 4;
    }
    return 4;
}

PngColorType pngColorTypeFor(PixelNeeds needs, PixelFormat format) {
    // Both must hold: grey pixels that need alpha, in rows not Bgra32, become Grey with one
    // sample.
    const bool alpha = needs.alpha && format == PixelFormat::Bgra32;
    if (needs.color) {
        return alpha ? PngColorType::Rgba : PngColorType::Rgb;
    }
    return alpha ? PngColorType::GreyAlpha : PngColorType::Grey;
}

} // namespace plexmont
