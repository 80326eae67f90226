#include "picture/color/gammaprofile.h"

#include <cmath>
#include <lcms2.h>
#include <memory>
#include <type_traits>

namespace plexmont {

namespace {

constexpr double SrgbFileGamma = 1.0 / 2.2;
// Writers round 1/2.2 in many ways (0.45, 0.4545, 0.45455); a curve this close to sRGB's is
// taken for it, as browsers do, rather than moving the darkest steps by a level or two.
constexpr double SameGammaShare = 0.03;
// How far a chromaticity may be from sRGB's and still be sRGB's (cHRM stores 1/100000ths).
constexpr double SameChromaticity = 0.01;
// Decoding exponents outside this range make every pixel black or white: no picture means that.
constexpr double LeastExponent = 0.1;
constexpr double MostExponent = 10.0;

constexpr Chromaticities SrgbChromaticities{0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};

bool nearSrgb(const Chromaticities& c) {
    const Chromaticities& s = SrgbChromaticities;
    const double pairs[][2] = {{c.whiteX, s.whiteX}, {c.whiteY, s.whiteY}, {c.redX, s.redX},
                               {c.redY, s.redY},     {c.greenX, s.greenX}, {c.greenY, s.greenY},
                               {c.blueX, s.blueX},   {c.blueY, s.blueY}};
    for (const auto& pair : pairs) {
        if (std::abs(pair[0] - pair[1]) > SameChromaticity) {
            return false;
        }
    }
    return true;
}

struct ContextDeleter {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(static_cast<cmsHPROFILE>(profile)); }
};
struct CurveDeleter {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};

} // namespace

bool srgbFileGamma(double gamma) {
    return std::abs(gamma / SrgbFileGamma - 1.0) <= SameGammaShare;
}

std::vector<std::uint8_t> gammaProfile(double gamma,
                                       const std::optional<Chromaticities>& chromaticities) {
    if (!(gamma > 0.0) || !std::isfinite(gamma)) {
        return {};
    }
    const bool srgbColors = !chromaticities || nearSrgb(*chromaticities);
    if (srgbColors && srgbFileGamma(gamma)) {
        return {};
    }
    const double exponent = 1.0 / gamma;
    if (exponent < LeastExponent || exponent > MostExponent) {
        return {};
    }
    const Chromaticities& c = chromaticities ? *chromaticities : SrgbChromaticities;
    for (const double y : {c.whiteY, c.redY, c.greenY, c.blueY}) {
        if (!(y > 0.0)) {
            return {};
        }
    }
    const std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter> context(
        cmsCreateContext(nullptr, nullptr));
    if (!context) {
        return {};
    }
    const std::unique_ptr<cmsToneCurve, CurveDeleter> curve(cmsBuildGamma(context.get(), exponent));
    if (!curve) {
        return {};
    }
    const cmsCIExyY white{c.whiteX, c.whiteY, 1.0};
    const cmsCIExyYTRIPLE primaries{
        {c.redX, c.redY, 1.0}, {c.greenX, c.greenY, 1.0}, {c.blueX, c.blueY, 1.0}};
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    const std::unique_ptr<void, ProfileDeleter> profile(
        cmsCreateRGBProfileTHR(context.get(), &white, &primaries, curves));
    if (!profile) {
        return {};
    }
    // Primaries that lcms2 takes but cannot invert (on one line, white outside them) make no
    // transform: such a file is read as it is, not handed on with a profile that fails later.
    {
        const std::unique_ptr<void, ProfileDeleter> srgb(cmsCreate_sRGBProfileTHR(context.get()));
        const cmsHTRANSFORM transform =
            srgb ? cmsCreateTransformTHR(context.get(), profile.get(), TYPE_RGB_8, srgb.get(),
                                         TYPE_RGB_8, INTENT_PERCEPTUAL, 0)
                 : nullptr;
        if (!transform) {
            return {};
        }
        cmsDeleteTransform(transform);
    }
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) {
        return {};
    }
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) {
        return {};
    }
    bytes.resize(size);
    return bytes;
}

} // namespace plexmont
