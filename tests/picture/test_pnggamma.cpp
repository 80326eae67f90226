/*
 * Checks how a PNG's colour chunks decide what its numbers mean. The helpers assemble one-row
 * pictures in memory from a shared colour table with chosen chunks, run them through decoding and
 * finishing, and compare the result with either the untouched colours or lcms2's own conversion to
 * sRGB. The table's order ties it all together: pixel x of a picture, entry x of a decoded list
 * and entry x of an expected list belong to the same colour. A second test asks the profile
 * builder directly which values deserve a profile, and a third runs the command line program and
 * reads its joined picture back.
 */
#include "picture/codecs/picturedecoder.h"
#include "picture/color/gammaprofile.h"
#include "pngbytes.h"
#include "testpaths.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <limits>
#include <memory>
#include <vector>

namespace plexmont {
namespace {

using test::bigEndian32;
using test::pngChunk;

using Rgb = std::array<int, 3>;

// Mid grey first: a gamma of 1.0 makes it 187 or 188 in sRGB.
constexpr Rgb Colors[] = {{128, 128, 128}, {200, 30, 90}, {10, 20, 30},
                          {255, 255, 255}, {0, 0, 0},     {64, 160, 240}};
// Doubles as the width in pixels of the pictures built here, so adding a colour widens them and
// the expected lists together.
constexpr int ColorCount = static_cast<int>(std::size(Colors));

// White point first, then red, green and blue, each as x and y; this is also the order in which
// cHRM stores them.
constexpr Chromaticities Srgb{0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
constexpr Chromaticities Rec2020{0.3127, 0.3290, 0.708, 0.292, 0.170, 0.797, 0.131, 0.046};

enum class Layout { Rgb8, Rgb16, Grey8, Rgba8 };

// The colours in one row, grey pictures taking each colour's red.
QByteArray pngWith(Layout layout, const QByteArray& chunks) {
    const int depth = layout == Layout::Rgb16 ? 16 : 8;
    // PNG's colour type numbers: 0 is grey, 2 is RGB, 6 is RGB with alpha.
    const int colorType = layout == Layout::Grey8 ? 0 : (layout == Layout::Rgba8 ? 6 : 2);
    // Each PNG row starts with a filter byte; 0 means unfiltered, so the samples that follow can
    // be stored as they are.
    QByteArray row(1, '\0');
    for (const Rgb& color : Colors) {
        const int channels = layout == Layout::Grey8 ? 1 : 3;
        for (int c = 0; c < channels; ++c) {
            row.append(static_cast<char>(color[std::size_t(c)]));
            if (depth == 16) {
                // Writing the byte twice gives value * 257, the same fraction of full scale: 128
                // becomes 0x8080 = 32896, and 32896 / 65535 equals 128 / 255. The expected 8-bit
                // colours therefore hold for 16-bit pictures too.
                row.append(static_cast<char>(color[std::size_t(c)]));
            }
        }
        if (layout == Layout::Rgba8) {
            // Partly transparent, so that the colour conversion is also tried on pixels that are
            // not opaque.
            row.append(static_cast<char>(200));
        }
    }
    // The chunks under test go between IHDR and IDAT, as PNG wants colour information ahead of the
    // image data.
    return test::pngSignature() +
           pngChunk("IHDR", test::pngHeader(ColorCount, 1, depth, colorType)) + chunks +
           pngChunk("IDAT", test::zlibStream(row)) + pngChunk("IEND", {});
}

// Takes the number as stored, the encoding exponent times 100000: 45455 stands for 1/2.2, which a
// reader undoes with an exponent of about 2.2.
QByteArray gama(std::uint32_t value) {
    return pngChunk("gAMA", bigEndian32(value));
}

QByteArray chrm(const Chromaticities& c) {
    QByteArray data;
    for (const double value :
         {c.whiteX, c.whiteY, c.redX, c.redY, c.greenX, c.greenY, c.blueX, c.blueY}) {
        // Stored as integers in units of 1/100000, so 0.3127 becomes 31270. Rounding matters
        // because the product may land just below the whole number, which a plain cast would cut
        // to one less.
        data += bigEndian32(static_cast<std::uint32_t>(std::lround(value * 100000)));
    }
    return pngChunk("cHRM", data);
}

// The single data byte is the rendering intent, 0 for perceptual.
const QByteArray SrgbChunk = pngChunk("sRGB", QByteArray(1, '\0'));

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(static_cast<cmsHPROFILE>(profile)); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// The colour space of a gamma and chromaticities, built here as lcms2's documentation does it.
Profile space(double decodingExponent, const Chromaticities& c) {
    // This is the exponent that turns stored values into light, the inverse of what gAMA holds:
    // gama(55556) goes with 1.8 here.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, decodingExponent);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY white{c.whiteX, c.whiteY, 1.0};
    const cmsCIExyYTRIPLE primaries{
        {c.redX, c.redY, 1.0}, {c.greenX, c.greenY, 1.0}, {c.blueX, c.blueY, 1.0}};
    Profile profile(cmsCreateRGBProfile(&white, &primaries, curves));
    // The array names one curve three times, so it is freed once; the profile has its own copy by
    // now.
    cmsFreeToneCurve(curve);
    return profile;
}

std::vector<std::uint8_t> saved(const Profile& profile) {
    cmsUInt32Number size = 0;
    // With no buffer, lcms2 just reports the size needed; the second call fills a buffer of that
    // size.
    EXPECT_TRUE(cmsSaveProfileToMem(profile.get(), nullptr, &size));
    std::vector<std::uint8_t> bytes(size);
    EXPECT_TRUE(cmsSaveProfileToMem(profile.get(), bytes.data(), &size));
    return bytes;
}

QByteArray iccpChunk(const Profile& profile) {
    const std::vector<std::uint8_t> bytes = saved(profile);
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<qsizetype>(bytes.size()));
    // An iCCP chunk is a name, its terminating zero, a compression method and the compressed
    // profile. The length 8 takes in the zero after the seven letters of the name, and the '\0'
    // added next is the method, 0 for deflate.
    return pngChunk("iCCP", QByteArray("profile", 8) + '\0' + test::zlibStream(raw));
}

// lcms2's own conversion of the colours to sRGB, exact in floating point and then rounded.
std::vector<Rgb> toSrgb(const Profile& from, bool grey) {
    const Profile srgb(cmsCreate_sRGBProfile());
    const cmsHTRANSFORM transform = cmsCreateTransform(from.get(), TYPE_RGB_DBL, srgb.get(),
                                                       TYPE_RGB_DBL, INTENT_PERCEPTUAL, 0);
    EXPECT_TRUE(transform);
    std::vector<Rgb> result;
    for (const Rgb& color : Colors) {
        double values[3];
        for (int c = 0; c < 3; ++c) {
            // A grey picture stores just the red value of each colour, so the expected colour
            // repeats it in all three channels.
            values[c] = (grey ? color[0] : color[std::size_t(c)]) / 255.0;
        }
        cmsDoTransform(transform, values, values, 1);
        Rgb out{};
        for (int c = 0; c < 3; ++c) {
            // Colours from wider primaries can fall outside sRGB and come out below 0 or above 1,
            // so they are clamped before scaling to a byte.
            out[std::size_t(c)] =
                static_cast<int>(std::lround(std::clamp(values[c], 0.0, 1.0) * 255));
        }
        result.push_back(out);
    }
    cmsDeleteTransform(transform);
    return result;
}

std::vector<Rgb> unchanged(bool grey) {
    std::vector<Rgb> result;
    for (const Rgb& color : Colors) {
        result.push_back(grey ? Rgb{color[0], color[0], color[0]} : color);
    }
    return result;
}

// The colours as the program decodes the file: decoded, then brought to sRGB as the loader does.
std::vector<Rgb> decoded(const QByteArray& png) {
    std::optional<DecodedPicture> picture = decodePicture(
        {reinterpret_cast<const std::uint8_t*>(png.constData()), std::size_t(png.size())});
    EXPECT_TRUE(picture) << "left to the converter";
    // An empty list makes the caller's comparison fail on its size, so a picture that could not be
    // decoded never passes as a match.
    if (!picture) {
        return {};
    }
    const std::optional<Bitmap> finished = finishPicture(std::move(*picture), 0);
    EXPECT_TRUE(finished) << "its colour profile could not be used";
    if (!finished) {
        return {};
    }
    std::vector<Rgb> result;
    for (int x = 0; x < ColorCount; ++x) {
        // Alpha is left out, so the comparisons concern colour alone.
        const Bgra pixel = finished->pixel(x, 0);
        result.push_back({pixel.r, pixel.g, pixel.b});
    }
    return result;
}

std::string text(const std::vector<Rgb>& colors) {
    std::string out;
    for (const Rgb& c : colors) {
        out += " (" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
               std::to_string(c[2]) + ")";
    }
    return out;
}

testing::AssertionResult within1(const std::vector<Rgb>& actual, const std::vector<Rgb>& wanted) {
    // The sizes are compared first, and the loop runs only while they agree, so no entry is read
    // past the end of the shorter list.
    bool same = actual.size() == wanted.size();
    for (std::size_t i = 0; same && i < actual.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            // One step of leeway per channel for differences in rounding: 187 passes against 188,
            // 186 does not.
            same = same && std::abs(actual[i][c] - wanted[i][c]) <= 1;
        }
    }
    if (same) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "decoded" << text(actual) << "\n   wanted" << text(wanted);
}

// What a case expects: the numbers kept as they are, read in the colour space of gAMA and cHRM, or
// read through the embedded profile.
enum class Meaning { AsIs, Chunks, Embedded };

struct GammaCase {
    const char* name;
    Layout layout;
    QByteArray chunks;
    Meaning meaning;
    // Used by the Chunks cases alone; the others leave the default.
    double exponent = 0;                  // of the chunks' colour space
    Chromaticities chromaticities = Srgb; // of the chunks' colour space
};

// The profile every iCCP case embeds: gamma 1.8 on sRGB's primaries, unlike any gAMA beside it.
Profile embeddedProfile() {
    return space(1.8, Srgb);
}

TEST(PngGamma, ChunksWithoutSrgbOrIccpAreTheColorSpace) {
    const GammaCase cases[] = {
        {"linear", Layout::Rgb8, gama(100000), Meaning::Chunks, 1.0},
        {"linear, 16-bit", Layout::Rgb16, gama(100000), Meaning::Chunks, 1.0},
        {"linear, grey", Layout::Grey8, gama(100000), Meaning::Chunks, 1.0},
        {"linear, alpha", Layout::Rgba8, gama(100000), Meaning::Chunks, 1.0},
        {"linear, Rec. 2020 primaries", Layout::Rgb8, gama(100000) + chrm(Rec2020), Meaning::Chunks,
         1.0, Rec2020},
        {"1/1.8", Layout::Rgb8, gama(55556), Meaning::Chunks, 1.8},
        {"1/1.8, sRGB's primaries", Layout::Rgb8, gama(55556) + chrm(Srgb), Meaning::Chunks, 1.8},
        {"1/1.8, 16-bit", Layout::Rgb16, gama(55556), Meaning::Chunks, 1.8},
        {"1/2.2, Rec. 2020 primaries", Layout::Rgb8, gama(45455) + chrm(Rec2020), Meaning::Chunks,
         1 / 0.45455, Rec2020},
        // What most writers put in every file: sRGB in all but name.
        {"1/2.2", Layout::Rgb8, gama(45455), Meaning::AsIs},
        {"0.45", Layout::Rgb8, gama(45000), Meaning::AsIs},
        {"1/2.2, sRGB's primaries", Layout::Rgb8, gama(45455) + chrm(Srgb), Meaning::AsIs},
        {"1/2.2, 16-bit", Layout::Rgb16, gama(45455) + chrm(Srgb), Meaning::AsIs},
        // sRGB and iCCP say what the numbers mean, whatever gAMA says.
        {"sRGB after gAMA", Layout::Rgb8, gama(100000) + SrgbChunk, Meaning::AsIs},
        {"sRGB before gAMA", Layout::Rgb8, SrgbChunk + gama(100000), Meaning::AsIs},
        {"sRGB beside cHRM", Layout::Rgb8, gama(100000) + chrm(Rec2020) + SrgbChunk, Meaning::AsIs},
        {"iCCP", Layout::Rgb8, gama(100000) + iccpChunk(embeddedProfile()), Meaning::Embedded},
        {"iCCP, 16-bit", Layout::Rgb16, gama(100000) + chrm(Rec2020) + iccpChunk(embeddedProfile()),
         Meaning::Embedded},
        // Values no colour space has are set aside.
        {"gamma 0", Layout::Rgb8, gama(0), Meaning::AsIs},
        {"chromaticities of zero", Layout::Rgb8, gama(100000) + chrm({0, 0, 0, 0, 0, 0, 0, 0}),
         Meaning::AsIs},
        {"primaries on one line", Layout::Rgb8,
         gama(100000) + chrm({0.3127, 0.3290, 0.3, 0.3, 0.4, 0.4, 0.5, 0.5}), Meaning::AsIs},
    };
    for (const GammaCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool grey = c.layout == Layout::Grey8;
        const std::vector<Rgb> colors = decoded(pngWith(c.layout, c.chunks));
        switch (c.meaning) {
        case Meaning::AsIs:
            // Compared exactly, without the leeway of 1, so even a conversion that merely shifts a
            // value by one rounding step fails.
            EXPECT_EQ(colors, unchanged(grey)) << text(colors);
            break;
        case Meaning::Chunks:
            EXPECT_TRUE(within1(colors, toSrgb(space(c.exponent, c.chromaticities), grey)));
            break;
        case Meaning::Embedded:
            EXPECT_TRUE(within1(colors, toSrgb(embeddedProfile(), grey)));
            break;
        }
        // A check that does not lean on lcms2: 128 / 255 is about 0.502, which as linear light
        // encodes to about 0.737 in sRGB, or 187.8 of 255. Grey stays grey on the Rec. 2020
        // primaries because both spaces share a white point.
        if (c.meaning == Meaning::Chunks && c.exponent == 1.0 && !colors.empty()) {
            EXPECT_GE(colors[0][1], 187);
            EXPECT_LE(colors[0][1], 188);
        }
    }
}

TEST(PngGamma, NoProfileForSrgbNorForValuesWithoutAColorSpace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The gamma here is the encoding exponent as a fraction, so its inverse is what the limits in
    // the names refer to: 0.1 gives 10 and is accepted, 0.09 gives about 11.1 and 11.0 gives about
    // 0.09, and both are refused. Around 1/2.2 a deviation of 2% still counts as sRGB, while 7%
    // does not.
    const struct {
        const char* name;
        double gamma;
        std::optional<Chromaticities> chromaticities;
        bool profile;
    } cases[] = {
        {"1/2.2", 1 / 2.2, std::nullopt, false},
        {"2% above 1/2.2", 1.02 / 2.2, Srgb, false},
        {"2% below 1/2.2", 0.98 / 2.2, std::nullopt, false},
        {"7% above 1/2.2", 1.07 / 2.2, std::nullopt, true},
        {"1/2.2 on wider primaries", 1 / 2.2, Rec2020, true},
        {"1/2.2 on another white", 1 / 2.2,
         Chromaticities{0.3457, 0.3585, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, true},
        {"linear", 1.0, std::nullopt, true},
        {"an exponent of 10", 0.1, std::nullopt, true},
        {"an exponent past 10", 0.09, std::nullopt, false},
        {"an exponent under 0.1", 11.0, std::nullopt, false},
        {"0", 0.0, std::nullopt, false},
        {"below 0", -1.0, std::nullopt, false},
        {"not a number", nan, std::nullopt, false},
        {"white at y 0", 1.0, Chromaticities{0.3127, 0, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06}, false},
        {"primaries on one line", 1.0, Chromaticities{0.3127, 0.3290, 0.3, 0.3, 0.4, 0.4, 0.5, 0.5},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty result means no profile. Only its presence is checked here; the test above
        // covers what the conversion does to the colours.
        EXPECT_EQ(!gammaProfile(c.gamma, c.chromaticities).empty(), c.profile);
    }
}

// The joined output of the command line shows the linear picture as sRGB, as browsers do.
TEST(PngGamma, TheCommandLineJoinsALinearPictureInSrgb) {
    const test::TempFolder folder;
    const QString input = folder.file(QStringLiteral("linear.png"));
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngWith(Layout::Rgb8, gama(100000)));
    // Closing flushes the bytes to disk before the other process opens the file.
    file.close();
    const QString output = folder.file(QStringLiteral("joined.png"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The same file is given twice, so the vertical layout should stack two identical rows.
    process.start(test::buildFolder() + QStringLiteral("/plexmont-combine"),
                  {QStringLiteral("--layout"), QStringLiteral("vertical"),
                   QStringLiteral("--output"), output, input, input});
    // The limit is in milliseconds, two minutes. The exit code means something only once the
    // process has finished.
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    const QImage joined(output);
    // One row per input with no gap or scaling; this also guarantees that the pixels read below
    // exist.
    ASSERT_EQ(joined.size(), QSize(ColorCount, 2));
    // Column 0 holds the mid grey, and both rows are looked at so that each of the two inputs is
    // seen to be converted.
    for (const int y : {0, 1}) {
        const QRgb grey = joined.pixel(0, y);
        EXPECT_GE(qGreen(grey), 187);
        EXPECT_LE(qGreen(grey), 188);
        EXPECT_EQ(qRed(grey), qGreen(grey));
    }
}

} // namespace
} // namespace plexmont
