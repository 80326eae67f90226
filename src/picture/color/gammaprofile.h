#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace plexmont {

// A white point and three primaries as CIE xy chromaticities, as a PNG's cHRM chunk gives them.
struct Chromaticities {
    double whiteX, whiteY;
    double redX, redY;
    double greenX, greenY;
    double blueX, blueY;
};

// Whether a file's gamma (the encoding exponent, as a PNG's gAMA or a JPEG XL's colour encoding
// gives it) is near enough 1/2.2 to be sRGB's curve: most writers tag sRGB pictures so.
bool srgbFileGamma(double gamma);

// The ICC profile of the colour space a PNG's gAMA chunk (`gamma`, the encoding exponent:
// 0.45455 for the usual 2.2) and cHRM chunk describe, for a file with neither an sRGB nor an
// iCCP chunk; without chromaticities the primaries and white point are sRGB's. Empty when the
// picture is to be taken as sRGB: a gamma close to 1/2.2 with sRGB's chromaticities or none
// (what most writers put in every file), or values no colour space can be built from.
std::vector<std::uint8_t> gammaProfile(double gamma,
                                       const std::optional<Chromaticities>& chromaticities);

} // namespace plexmont
