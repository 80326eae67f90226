#pragma once

#include "picture/bitmap.h"

#include <QString>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace plexmont {

// The largest picture the program decodes itself, the same as the converter's policy allows, so
// that a picture is not refused on one path and read on the other.
struct DecodeLimits {
    std::int64_t maxSide = 1'000'000;
    std::int64_t maxPixels = 4'000'000'000;
    // What a library may take for buffers of its own beside the bitmap: a progressive JPEG's
    // coefficients, 2 to 6 bytes a pixel.
    std::int64_t maxLibraryBytes = 1'000'000'000;

    bool allow(std::int64_t width, std::int64_t height) const {
        return width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
               width <= maxPixels / height;
    }
};

// What was wrong with a picture's file that was decoded all the same: its data ended early (the
// file was cut short), or it had errors the decoder went past. EndsEarlyRough: cut short, the
// missing part drawn from the coarse data that came first (a JPEG XL's DC groups), not grey.
enum class Damage { None, EndsEarly, EndsEarlyRough, DataErrors };

// A picture as its file stores it, before it is turned upright, brought into sRGB and flattened:
// Bgr24 for pictures without alpha, Bgra32 (straight alpha) for those with it.
struct DecodedPicture {
    Bitmap bitmap;
    int orientation = 1;                  // EXIF, 1 to 8
    std::vector<std::uint8_t> iccProfile; // empty: the picture is taken as sRGB
    Damage damage = Damage::None;
    bool pixelsMissing =
        false; // part of the picture had no data and was filled grey (0x80, opaque)
};

// A picture file the program's decoder recognised and will not read, nor let the converter read:
// it carries more than any picture needs (thousands of text chunks, a colour profile of
// gigabytes), made to use up memory. what() says why, in words that follow the file's name
// ("it carries 2000 text chunks, ...").
class PictureRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The grey that stands for the pixels a damaged file does not hold, as libjpeg paints them.
constexpr std::uint8_t MissingGrey = 0x80;

// "\"NAME\" is damaged: the picture's data ends early; the missing part is grey." and the like;
// empty for Damage::None.
QString damageMessage(const QString& shownName, Damage damage, bool pixelsMissing);

} // namespace plexmont
