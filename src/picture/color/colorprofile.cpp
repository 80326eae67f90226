/*
 * Builds an lcms2 transform from an embedded RGB profile to sRGB and runs pixels through it. 8-bit
 * pixels go straight through lcms2, whereas 16-bit ones are widened to floats, converted, and
 * rounded back to bytes by convert itself, which also carries their alpha across. convertToSrgb
 * applies the 8-bit path to a bitmap in place, band by band.
 */
#include "picture/color/colorprofile.h"

#include <algorithm>
#include <cmath>
#include <lcms2.h>
#include <vector>

namespace plexmont {

namespace {

// Pixels converted in one call, which keeps the count of a call far inside its 32 bits.
constexpr std::int64_t BandPixels = 1 << 20;

struct ProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(static_cast<cmsHPROFILE>(profile)); }
};
using Profile = std::unique_ptr<void, ProfileDeleter>;

} // namespace

std::unique_ptr<SrgbTransform> SrgbTransform::create(std::span<const std::uint8_t> profile,
                                                     int inputBits, bool alpha) {
    // lcms2 takes the size as a 32-bit number, so a larger profile is refused rather than cut.
    if (profile.empty() || profile.size() > 0xffffffffu) {
        return nullptr;
    }
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (!context) {
        return nullptr;
    }
    cmsHTRANSFORM transform = nullptr;
    {
        // The inner scope closes both profiles before the context they belong to can be deleted; a
        // finished transform no longer needs them.
        const Profile embedded(cmsOpenProfileFromMemTHR(
            context, profile.data(), static_cast<cmsUInt32Number>(profile.size())));
        const Profile srgb(cmsCreate_sRGBProfileTHR(context));
        if (embedded && srgb && cmsGetColorSpace(embedded.get()) == cmsSigRgbData &&
            cmsIsIntentSupported(embedded.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)) {
            // 16-bit channels go through floating point and are then clamped and rounded, the
            // way the converter does it; a 16-bit lookup table would be several steps off near
            // the gamut's edges, where colours of a wide-gamut picture are clipped.
            const bool deep = inputBits == 16;
            const cmsUInt32Number input = deep ? TYPE_BGR_FLT : (alpha ? TYPE_BGRA_8 : TYPE_BGR_8);
            const cmsUInt32Number output = deep ? TYPE_BGR_FLT : (alpha ? TYPE_BGRA_8 : TYPE_BGR_8);
            // Without cmsFLAGS_COPY_ALPHA lcms2 would leave the output's alpha unwritten. The
            // float formats have no alpha channel, so convert handles it for 16-bit input.
            transform = cmsCreateTransformTHR(
                context, embedded.get(), input, srgb.get(), output, INTENT_PERCEPTUAL,
                deep ? cmsFLAGS_NOCACHE : (alpha ? cmsFLAGS_COPY_ALPHA : 0));
        }
    }
    if (!transform) {
        cmsDeleteContext(context);
        return nullptr;
    }
    return std::unique_ptr<SrgbTransform>(
        new SrgbTransform(context, transform, inputBits == 16 ? (alpha ? 4 : 3) : 0));
}

// The transform was allocated in the context, so it has to go first.
SrgbTransform::~SrgbTransform() {
    cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
    cmsDeleteContext(static_cast<cmsContext>(context_));
}

void SrgbTransform::convert(const void* input, std::uint8_t* output, std::int64_t pixels) const {
    if (deepChannels_ == 0) {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), input, output,
                       static_cast<cmsUInt32Number>(pixels));
        return;
    }
    const auto* deep = static_cast<const std::uint16_t*>(input);
    std::vector<float> color(static_cast<std::size_t>(pixels) * 3);
    for (std::int64_t k = 0; k < pixels; ++k) {
        for (int c = 0; c < 3; ++c) {
            color[std::size_t(k * 3 + c)] = float(deep[k * deepChannels_ + c]) / 65535.0f;
        }
    }
    // In place, which works because input and output share one float format.
    cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), color.data(), color.data(),
                   static_cast<cmsUInt32Number>(pixels));
    const auto toByte = [](float value) {
        // Goes through 16 bits, then divides by 257 with rounding: 0.5 becomes 32768, then 128;
        // 1.0 becomes 65535, then 255.
        const long quantum = std::lround(std::clamp(value, 0.0f, 1.0f) * 65535.0f);
        return static_cast<std::uint8_t>((quantum + 128) / 257);
    };
    for (std::int64_t k = 0; k < pixels; ++k) {
        for (int c = 0; c < 3; ++c) {
            output[c] = toByte(color[std::size_t(k * 3 + c)]);
        }
        if (deepChannels_ == 4) {
            output[3] = static_cast<std::uint8_t>((deep[k * 4 + 3] + 128u) / 257u);
        }
        output += deepChannels_;
    }
}

bool convertToSrgb(Bitmap& picture, std::span<const std::uint8_t> profile) {
    // Created before the check for emptiness, so a bad profile gives false even for an empty
    // picture.
    const std::unique_ptr<SrgbTransform> transform =
        SrgbTransform::create(profile, 8, picture.format() == PixelFormat::Bgra32);
    if (!transform) {
        return false;
    }
    if (picture.isEmpty()) {
        return true;
    }
    // A width of 4,000 gives 262 rows a band; the max keeps one row for wider pictures than a band
    // holds. The width is not zero here.
    const std::int64_t bandRows = std::max<std::int64_t>(1, BandPixels / picture.width());
    for (std::int64_t top = 0; top < picture.height(); top += bandRows) {
        const std::int64_t rows = std::min(bandRows, picture.height() - top);
        // Several rows go in one call, which relies on rows lying end to end without padding.
        transform->convert(picture.row(top), picture.row(top), rows * picture.width());
    }
    return true;
}

} // namespace plexmont
