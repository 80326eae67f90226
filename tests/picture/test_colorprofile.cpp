#include "picture/color/colorprofile.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <vector>

namespace plexmont {
namespace {

std::vector<std::uint8_t> srgbProfile() {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    EXPECT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
    std::vector<std::uint8_t> bytes(size);
    EXPECT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
    cmsCloseProfile(profile);
    return bytes;
}

// 16-bit channels come to 8 bits rounded to the nearest step of 257, not cut: a grey in sRGB
// stays itself, so every colour channel and alpha must give exactly the rounded value.
TEST(SrgbTransform, SixteenBitChannelsAreRoundedToEightBits) {
    const struct {
        std::uint16_t deep;
        std::uint8_t byte;
    } cases[] = {
        {0, 0},       {128, 0},     {129, 1},     {32767, 127}, {32768, 128},
        {32895, 128}, {32896, 128}, {65406, 254}, {65407, 255}, {65535, 255},
    };
    const std::unique_ptr<SrgbTransform> transform = SrgbTransform::create(srgbProfile(), 16, true);
    ASSERT_TRUE(transform);
    std::vector<std::uint16_t> input;
    for (const auto& c : cases) {
        input.insert(input.end(), {c.deep, c.deep, c.deep, c.deep});
    }
    std::vector<std::uint8_t> output(input.size());
    transform->convert(input.data(), output.data(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].deep);
        for (std::size_t channel = 0; channel < 4; ++channel) {
            EXPECT_EQ(int(output[i * 4 + channel]), int(cases[i].byte)) << "channel " << channel;
        }
    }

    // Without alpha, three channels a pixel in and out.
    const std::unique_ptr<SrgbTransform> opaque = SrgbTransform::create(srgbProfile(), 16, false);
    ASSERT_TRUE(opaque);
    const std::array<std::uint16_t, 6> rgb{32895, 32767, 129, 65535, 0, 32896};
    std::array<std::uint8_t, 6> bytes{};
    opaque->convert(rgb.data(), bytes.data(), 2);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 6>{128, 127, 1, 255, 0, 128}));
}

} // namespace
} // namespace plexmont
