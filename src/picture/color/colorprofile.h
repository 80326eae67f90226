#pragma once

#include "picture/bitmap.h"

#include <cstdint>
#include <memory>
#include <span>

namespace plexmont {

// Converts pixels from the colour profile embedded in a picture's file to sRGB, so that pictures
// from cameras and phones in Adobe RGB, Display P3 or ProPhoto look right beside sRGB ones. Alpha
// is kept. Each transform has a context of its own: workers convert pictures at the same time.
class SrgbTransform {
public:
    // Input of 8 or 16 bits a channel (16 in the machine's byte order), blue-green-red with or
    // without alpha; output always 8 bits. Null for a profile that cannot be used (damaged, not
    // an RGB profile).
    static std::unique_ptr<SrgbTransform> create(std::span<const std::uint8_t> profile,
                                                 int inputBits, bool alpha);
    ~SrgbTransform();
    SrgbTransform(const SrgbTransform&) = delete;
    SrgbTransform& operator=(const SrgbTransform&) = delete;

    // input may be output when both have 8 bits a channel.
    void convert(const void* input, std::uint8_t* output, std::int64_t pixels) const;

private:
    SrgbTransform(void* context, void* transform, int deepChannels)
        : context_(context), transform_(transform), deepChannels_(deepChannels) {}
    void* context_;
    void* transform_;
    int deepChannels_; // of 16-bit input, converted through 16-bit output; else 0
};

// The whole picture converted in place; false, with the pixels untouched, for a profile that
// cannot be used.
bool convertToSrgb(Bitmap& picture, std::span<const std::uint8_t> profile);

} // namespace plexmont
