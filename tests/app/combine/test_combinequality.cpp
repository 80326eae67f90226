// plexmont-combine's --quality, --chroma and --lossless, read back by the codecs' own libraries:
// libjpeg's quantisation tables and sampling factors, libwebp's format and pixels.
#include "programrun.h"
#include "testpaths.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <vector>
#include <webp/decode.h>
#include <webp/encode.h>

namespace plexmont {
namespace {

using test::Finished;
using test::TempFolder;

// Runs plexmont-combine on pictures of noise and judges its encoding options by the files it
// writes, not by what it says. The fixture saves the input as PNG and runs the program, and
// readJpeg() or libwebp then takes the output apart. What to expect comes from the same libraries:
// libjpegTable() makes the quantisation tables, and libwebp's simple encoder makes a whole file to
// compare. The last test checks refusals, where the earlier file must survive.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A picture of coloured noise, alpha where asked (some pixels half and fully transparent).
QImage noise(int width, int height, bool alpha) {
    QImage image(width, height, QImage::Format_ARGB32);
    // The fixed seed gives the same picture for the same size on every run. One number is drawn
    // per pixel whether or not alpha is asked for, so the colours are the same either way.
    QRandomGenerator random(17);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Opacity goes by diagonals: x + y of 0, 1 and 2 gives 0, 0x80 and 0xFF, then starts
            // again. Fully transparent pixels keep their random colour, which the lossless test
            // compares too.
            const quint32 opacity =
                alpha ? std::array<quint32, 3>{0, 0x80, 0xFF}[(x + y) % 3] : 0xFF;
            // ARGB32 keeps alpha in the top byte. The shift binds tighter than the |, so an
            // opacity of 0x80 is added as 0x80000000 above the 24 colour bits.
            line[x] = (random.generate() & 0xFFFFFF) | opacity << 24;
        }
    }
    return image;
}

// When the header cannot be read, read stays false and the other fields keep their defaults, so a
// test must check read before it trusts the rest.
struct JpegLook {
    bool read = false;
    int components = 0;
    int sampling[3][2] = {}; // h, v of each component
    // Slots 0 and 1, which libjpeg's defaults use for luminance and chrominance. A slot the file
    // does not define stays empty.
    std::vector<unsigned> tables[2];
    int warnings = 0;
    std::vector<unsigned char> pixels; // RGB
};

// The file as libjpeg reads it: its header's tables and factors and, decoded, its pixels and
// how many warnings (a damaged scan, a restart out of place) libjpeg gave.
JpegLook readJpeg(const QString& path) {
    JpegLook look;
    const QByteArray bytes = contents(path);
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    // Keeps libjpeg's messages out of the test output. Warnings are still counted in num_warnings,
    // which is read at the end.
    errors.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from this buffer without copying it, so bytes must live until
    // decoding is over.
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (bytes.isEmpty() || jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return look;
    }
    look.read = true;
    look.components = cinfo.num_components;
    // sampling has room for three components. A grey file fills only the first row and leaves the
    // others at 0.
    for (int c = 0; c < std::min(3, cinfo.num_components); ++c) {
        look.sampling[c][0] = cinfo.comp_info[c].h_samp_factor;
        look.sampling[c][1] = cinfo.comp_info[c].v_samp_factor;
    }
    for (int t = 0; t < 2; ++t) {
        if (cinfo.quant_tbl_ptrs[t]) {
            look.tables[t].assign(cinfo.quant_tbl_ptrs[t]->quantval,
                                  cinfo.quant_tbl_ptrs[t]->quantval + DCTSIZE2);
        }
    }
    // Has to come after the header is read, which sets a default, and before decompression starts.
    // It makes every pixel three bytes, as the stride below assumes.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t(cinfo.output_width) * 3;
    look.pixels.resize(stride * cinfo.output_height);
    // jpeg_read_scanlines() moves output_scanline on, so the row's address is worked out again for
    // each line.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = look.pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    // Taken after jpeg_finish_decompress(), which reads on to the end marker, so warnings raised
    // there are counted too.
    look.warnings = static_cast<int>(errors.num_warnings);
    jpeg_destroy_decompress(&cinfo);
    return look;
}

// The luminance and chrominance tables libjpeg itself makes for quality, in natural order as its
// reader gives them.
std::vector<unsigned> libjpegTable(int quality, int table) {
    // Nothing is compressed, so no destination or picture size is set: the tables exist as soon as
    // the quality is.
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    // Needs the input colour space set first, and must come before jpeg_set_quality() because it
    // puts in tables of its own default quality.
    jpeg_set_defaults(&cinfo);
    // TRUE holds the entries to 255, as baseline JPEG requires. At quality 50 the standard tables
    // stay as they are; at quality 1 they are scaled fifty times, so a 16 would become 800 and is
    // cut to 255.
    jpeg_set_quality(&cinfo, quality, TRUE);
    std::vector<unsigned> values(cinfo.quant_tbl_ptrs[table]->quantval,
                                 cinfo.quant_tbl_ptrs[table]->quantval + DCTSIZE2);
    jpeg_destroy_compress(&cinfo);
    return values;
}

class CombineQuality : public testing::Test {
protected:
    // PNG keeps the pixels exact, so any loss found later comes from the output's encoding. Calls
    // that use the default name overwrite the picture before.
    QString picture(const QImage& image, const QString& name = QStringLiteral("a.png")) {
        EXPECT_TRUE(image.save(pictures_.file(name), "PNG"));
        return pictures_.file(name);
    }

    // output is a bare name inside output_, a folder apart from the inputs. Options go first and
    // the inputs last.
    Finished combine(const QStringList& options, const QString& output, const QStringList& inputs) {
        return test::runCombine(options + QStringList{"--output", output_.file(output)} + inputs);
    }

    TempFolder pictures_;
    TempFolder output_;
};

TEST_F(CombineQuality, JpegTablesAndSamplingAreThoseAskedFor) {
    const QString input = picture(noise(48, 40, false));
    // The first row gives no options and so fixes the defaults: quality 90 with 4:2:0 chroma. The
    // last two show that --chroma leaves the quality alone, and that the two work together.
    const struct {
        QStringList options;
        int quality;
        bool fullChroma;
    } cases[] = {
        {{}, 90, false},
        {{"--quality", "50"}, 50, false},
        {{"--quality=1"}, 1, false},
        {{"--quality", "100", "--chroma", "420"}, 100, false},
        {{"--chroma", "444"}, 90, true},
        {{"--chroma=444", "--quality", "75"}, 75, true},
    };
    for (const auto& c : cases) {
        const QString what = c.options.join(' ');
        SCOPED_TRACE(what.toStdString());
        const Finished run = combine(c.options, "out.jpg", {input});
        ASSERT_EQ(run.status, 0) << run.output.toStdString();
        const JpegLook look = readJpeg(output_.file("out.jpg"));
        ASSERT_TRUE(look.read);
        ASSERT_EQ(look.components, 3);
        EXPECT_EQ(look.tables[0], libjpegTable(c.quality, 0));
        EXPECT_EQ(look.tables[1], libjpegTable(c.quality, 1));
        // Sampling factors are relative: 4:2:0 shows as 2 x 2 for luma against 1 x 1 for each
        // chroma component, and 4:4:4 as 1 x 1 for all three.
        const int luma = c.fullChroma ? 1 : 2;
        EXPECT_EQ(look.sampling[0][0], luma);
        EXPECT_EQ(look.sampling[0][1], luma);
        for (int component : {1, 2}) {
            EXPECT_EQ(look.sampling[component][0], 1);
            EXPECT_EQ(look.sampling[component][1], 1);
        }
    }
}

// A picture tall enough to be encoded in strips on several threads, joined by restart markers,
// whose count per strip depends on the chroma sampling: libjpeg reads it without a warning, to the
// pixels of one encoding on one thread.
TEST_F(CombineQuality, FullChromaInStripsReadsAsOneEncoding) {
    // At 200 pixels wide, a row of coding units is 13 units of 16 pixels at 4:2:0 but 25 units of
    // 8 at 4:4:4. A restart count worked out for one sampling would be wrong for the other, hence
    // both are tried.
    const QString input = picture(noise(200, 2600, false));
    for (const char* chroma : {"420", "444"}) {
        SCOPED_TRACE(chroma);
        ASSERT_EQ(combine({"--chroma", chroma, "--jobs", "1"}, "one.jpg", {input}).status, 0);
        ASSERT_EQ(combine({"--chroma", chroma, "--jobs", "4"}, "strips.jpg", {input}).status, 0);
        const JpegLook one = readJpeg(output_.file("one.jpg"));
        const JpegLook strips = readJpeg(output_.file("strips.jpg"));
        ASSERT_TRUE(one.read && strips.read);
        EXPECT_EQ(strips.warnings, 0);
        // Comparing with a QString compares the text; two const char pointers would compare
        // addresses.
        EXPECT_EQ(strips.sampling[0][0], chroma == QStringLiteral("444") ? 1 : 2);
        EXPECT_TRUE(strips.pixels == one.pixels);
        // The pixels must agree but the bytes must not. Without this check, a run on four jobs
        // that still made a single encoding would pass everything above.
        EXPECT_NE(contents(output_.file("one.jpg")), contents(output_.file("strips.jpg")))
            << "the picture was not written in strips";
    }
}

TEST_F(CombineQuality, LosslessWebpKeepsEveryPixel) {
    // On a transparent background the alpha is written too; on black none is.
    const struct {
        bool alpha;
        // In lossless WebP, quality sets the effort spent and not the loss, so the row with
        // quality 5 must keep every pixel as well.
        QStringList options;
    } cases[] = {
        {false, {"--lossless"}},
        {true, {"--lossless", "--background", "transparent"}},
        {true, {"--lossless", "--quality", "5", "--background", "transparent"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QImage image = noise(37, 29, c.alpha);
        const Finished run = combine(c.options, "out.webp", {picture(image)});
        ASSERT_EQ(run.status, 0) << run.output.toStdString();
        const QByteArray bytes = contents(output_.file("out.webp"));
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        WebPBitstreamFeatures features;
        ASSERT_EQ(WebPGetFeatures(data, std::size_t(bytes.size()), &features), VP8_STATUS_OK);
        // libwebp reports 1 for a lossy and 2 for a lossless bitstream.
        EXPECT_EQ(features.format, 2) << "not lossless";
        EXPECT_EQ(features.has_alpha != 0, c.alpha);
        int width = 0;
        int height = 0;
        // Bytes in the order B, G, R, A read as one little-endian 32-bit number give 0xAARRGGBB,
        // the layout of ARGB32, so pixels compare as whole numbers. That includes the colour under
        // fully transparent pixels, which an encoder may otherwise discard.
        uint8_t* decoded = WebPDecodeBGRA(data, std::size_t(bytes.size()), &width, &height);
        ASSERT_NE(decoded, nullptr);
        ASSERT_EQ(width, image.width());
        ASSERT_EQ(height, image.height());
        // Counting gives one failure with a total, instead of up to 1073 messages for the 37 x 29
        // pixels.
        int differing = 0;
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                quint32 pixel = 0;
                std::memcpy(&pixel, decoded + (std::size_t(y) * width + x) * 4, 4);
                differing += pixel != line[x];
            }
        }
        // libwebp allocated the buffer, so libwebp's own function releases it.
        WebPFree(decoded);
        EXPECT_EQ(differing, 0);
    }
}

// A lossy WebP is the very file libwebp's simple encoder makes of the pixels at that quality.
TEST_F(CombineQuality, LossyWebpHasTheQualityAskedFor) {
    const QImage image = noise(40, 30, false);
    const QString input = picture(image);
    // The channel order WebPEncodeBGR() expects. The line length is passed along with the pixels
    // because QImage pads its lines to four bytes.
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    for (const int quality : {75, 20}) {
        SCOPED_TRACE(quality);
        // Quality 75 is asked for by giving no option, which checks that it is the default for
        // WebP, while JPEG's is 90.
        const QStringList options =
            quality == 75 ? QStringList{} : QStringList{"--quality", QString::number(quality)};
        ASSERT_EQ(combine(options, "out.webp", {input}).status, 0);
        uint8_t* expected = nullptr;
        const std::size_t size = WebPEncodeBGR(bgr.constBits(), bgr.width(), bgr.height(),
                                               int(bgr.bytesPerLine()), float(quality), &expected);
        // The encoder returns a size of 0 when it fails, and there would be nothing to compare.
        ASSERT_GT(size, 0u);
        // Copies the bytes, so the encoder's buffer can be released before the comparison.
        const QByteArray libwebps(reinterpret_cast<const char*>(expected), qsizetype(size));
        WebPFree(expected);
        EXPECT_EQ(contents(output_.file("out.webp")), libwebps);
    }
}

// Each refusal is a usage error: status 2, the sentence on standard error, and the file that had
// the output's name left as it was.
TEST_F(CombineQuality, EncodingsTheOutputCannotTakeAreRefused) {
    const QString input = picture(noise(8, 8, false));
    // "%1" stands for the output's full path. "--chroma 420" is refused for PNG although 420 is
    // the JPEG default: giving the option is what counts, not its value. "o.TIFF" shows that the
    // ending's case does not matter, and "o.avif" is told as BMP.
    const struct {
        QStringList options;
        const char* output;
        const char* error;
    } cases[] = {
        {{"--quality", "0"}, "o.jpg", "--quality takes a number from 1 to 100, not \"0\"."},
        {{"--quality", "101"}, "o.webp", "--quality takes a number from 1 to 100, not \"101\"."},
        {{"--quality", "abc"}, "o.jpg", "--quality takes a number from 1 to 100, not \"abc\"."},
        {{"--chroma", "422"}, "o.jpg", "Unknown chroma \"422\"."},
        {{"--lossless=yes"}, "o.webp", "--lossless takes no value."},
        {{"--lossless"}, "o.jpg", "--lossless is for WebP output; \"%1\" is written as JPEG."},
        {{"--chroma", "444"}, "o.webp", "--chroma is for JPEG output; \"%1\" is written as WebP."},
        {{"--chroma", "420"}, "o.png", "--chroma is for JPEG output; \"%1\" is written as PNG."},
        {{"--quality", "80"},
         "o.png",
         "--quality is for JPEG and WebP output; \"%1\" is written as PNG."},
        {{"--quality", "80"},
         "o.TIFF",
         "--quality is for JPEG and WebP output; \"%1\" is written as TIFF."},
        {{"--quality", "80"},
         "o.gif",
         "--quality is for JPEG and WebP output; \"%1\" is written as GIF."},
        {{"--quality", "80"},
         "o.bmp",
         "--quality is for JPEG and WebP output; \"%1\" is written as BMP."},
        {{"--quality", "80"},
         "o.avif",
         "--quality is for JPEG and WebP output; \"%1\" is written as BMP."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.options.join(' ') + ' ' + c.output).toStdString());
        const QString output = output_.file(c.output);
        {
            // The inner block closes the file, and so writes it out, before the program starts.
            QFile old(output);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the user's old picture");
        }
        const Finished run = combine(c.options, c.output, {input});
        EXPECT_EQ(run.status, 2);
        QString error = QString::fromUtf8(c.error);
        // Uses replace() because some sentences have no "%1", for which arg() would print a
        // warning.
        error.replace(QStringLiteral("%1"), output);
        EXPECT_TRUE(run.output.contains(error)) << run.output.toStdString();
        EXPECT_EQ(contents(output), QByteArray("the user's old picture"));
    }
}

} // namespace
} // namespace plexmont
