#include "filebytes.h"
#include "picture/codecs/bmpdecoder.h"
#include "picture/codecs/pngcompression.h"
#include "picture/codecs/pngwriter.h"
#include "testpaths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <png.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace plexmont {
namespace {

// A PNG as libpng read it back, every pixel widened to RGBA, with its header as written.
struct Decoded {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int colorType = -1;
    int bitDepth = 0;
    int interlace = -1;
    std::vector<std::uint8_t> rgba;
    bool failed = false;
    char message[200] = {};

    Bgra at(std::int64_t x, std::int64_t y) const {
        const std::uint8_t* p = rgba.data() + (y * width + x) * 4;
        return {p[2], p[1], p[0], p[3]};
    }
};

struct ReadErrors {
    std::jmp_buf jump;
    Decoded* out;
};

// As in the writers, the setjmp stays inside this one function, where nothing has a destructor.
void decodePng(std::FILE* file, Decoded* out) {
    ReadErrors errors{};
    errors.out = out;
    png_structp png = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, &errors,
        [](png_structp p, png_const_charp message) {
            auto* e = static_cast<ReadErrors*>(png_get_error_ptr(p));
            std::snprintf(e->out->message, sizeof e->out->message, "%s", message);
            std::longjmp(e->jump, 1);
        },
        nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(errors.jump)) {
        out->failed = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff); // the writer takes sides past a million
    png_init_io(png, file);
    png_read_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->colorType = png_get_color_type(png, info);
    out->bitDepth = png_get_bit_depth(png, info);
    out->interlace = png_get_interlace_type(png, info);
    png_set_gray_to_rgb(png);
    if (!(out->colorType & PNG_COLOR_MASK_ALPHA)) {
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    }
    png_read_update_info(png, info);
    out->rgba.resize(static_cast<std::size_t>(out->width * out->height * 4));
    for (std::int64_t y = 0; y < out->height; ++y) {
        png_read_row(png, out->rgba.data() + y * out->width * 4, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

Decoded readPng(const QString& path) {
    Decoded decoded;
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!file) {
        decoded.failed = true;
        std::snprintf(decoded.message, sizeof decoded.message, "cannot open");
        return decoded;
    }
    decodePng(file, &decoded);
    std::fclose(file);
    return decoded;
}

// The chunk types in file order, each checked against its CRC; "bad CRC" or "cut short" on a fault.
std::vector<std::string> chunksOf(const QByteArray& file, std::size_t* largestIdat = nullptr) {
    std::vector<std::string> types;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.constData());
    const auto size = static_cast<std::size_t>(file.size());
    for (std::size_t at = 8; at < size;) {
        if (size - at < 12) {
            types.emplace_back("cut short");
            break;
        }
        const std::size_t length =
            std::size_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
        if (size - at - 12 < length) {
            types.emplace_back("cut short");
            break;
        }
        const std::uint8_t* crcAt = bytes + at + 8 + length;
        const uLong stored = uLong{crcAt[0]} << 24 | crcAt[1] << 16 | crcAt[2] << 8 | crcAt[3];
        const std::string type(reinterpret_cast<const char*>(bytes + at + 4), 4);
        types.push_back(crc32_z(0, bytes + at + 4, length + 4) == stored ? type : "bad CRC");
        if (type == "IDAT" && largestIdat) {
            *largestIdat = std::max(*largestIdat, length);
        }
        at += length + 12;
    }
    return types;
}

// Runs of identical chunk types folded into one, so that the IDATs of any picture read the same.
std::vector<std::string> folded(std::vector<std::string> types) {
    types.erase(std::unique(types.begin(), types.end()), types.end());
    return types;
}

// The image data of a PNG file: its IDAT chunks joined and inflated, expected to hold `size`
// bytes. Empty when the stream does not inflate to exactly that.
std::vector<std::uint8_t> imageDataOf(const QByteArray& file, std::size_t size) {
    std::vector<std::uint8_t> stream;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.constData());
    for (std::size_t at = 8; at + 12 <= static_cast<std::size_t>(file.size());) {
        const std::size_t length =
            std::size_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
        if (std::string(reinterpret_cast<const char*>(bytes + at + 4), 4) == "IDAT") {
            stream.insert(stream.end(), bytes + at + 8, bytes + at + 8 + length);
        }
        at += length + 12;
    }
    std::vector<std::uint8_t> data(size + 1); // one over, to see a stream that holds more
    uLongf produced = data.size();
    if (uncompress(data.data(), &produced, stream.data(), stream.size()) != Z_OK ||
        produced != size) {
        return {};
    }
    data.resize(size);
    return data;
}

// Mixed content, so that every filter wins somewhere: rows in groups of noise, a horizontal
// ramp, a vertical ramp and a diagonal one. The alpha, where asked for, varies the same way.
std::uint8_t sample(std::int64_t x, std::int64_t y, int channel) {
    const std::uint32_t noise =
        static_cast<std::uint32_t>((x * 73856093) ^ (y * 19349663) ^ (channel * 83492791));
    switch (y / 3 % 4) {
    case 0:
        return static_cast<std::uint8_t>((noise * 2654435761u) >> 24);
    case 1:
        return static_cast<std::uint8_t>(x * 3 + channel * 40);
    case 2:
        return static_cast<std::uint8_t>(y * 5 + channel * 70);
    default:
        return static_cast<std::uint8_t>((x + y) * 2 + channel * 20);
    }
}

enum class Content { Color, Grey };
enum class Alpha { Opaque, Varying };

Bitmap picture(std::int64_t width, std::int64_t height, PixelFormat format, Content content,
               Alpha alpha) {
    Bitmap bitmap(width, height, format);
    for (std::int64_t y = 0; y < height; ++y) {
        std::uint8_t* p = bitmap.row(y);
        for (std::int64_t x = 0; x < width; ++x, p += bitmap.bytesPerPixel()) {
            for (int c = 0; c < 3; ++c) {
                p[c] = sample(x, y, content == Content::Grey ? 0 : c);
            }
            if (format == PixelFormat::Bgra32) {
                p[3] = alpha == Alpha::Varying ? sample(x, y, 3) : 255;
            }
        }
    }
    return bitmap;
}

// Every pixel of the file against the bitmap; a 24-bit pixel reads as opaque.
void expectSamePixels(const Decoded& decoded, const Bitmap& bitmap) {
    ASSERT_FALSE(decoded.failed) << decoded.message;
    ASSERT_EQ(decoded.width, bitmap.width());
    ASSERT_EQ(decoded.height, bitmap.height());
    for (std::int64_t y = 0; y < bitmap.height(); ++y) {
        for (std::int64_t x = 0; x < bitmap.width(); ++x) {
            if (decoded.at(x, y) != bitmap.pixel(x, y)) {
                const Bgra got = decoded.at(x, y), want = bitmap.pixel(x, y);
                FAIL() << "pixel " << x << ", " << y << ": BGRA " << +got.b << " " << +got.g << " "
                       << +got.r << " " << +got.a << " for " << +want.b << " " << +want.g << " "
                       << +want.r << " " << +want.a;
            }
        }
    }
}

TEST(PngWriter, KeepsEveryPixelInTheSmallestLosslessColorType) {
    // The "last pixel" cases differ from the simpler type in the very last pixel only, where a
    // scan that stops early or misses a stripe of rows would not look.
    const struct {
        const char* name;
        std::int64_t width, height;
        PixelFormat format;
        Content content;
        Alpha alpha;
        void (*touch)(Bitmap&);
        int colorType;
    } cases[] = {
        {"24-bit colour", 37, 29, PixelFormat::Bgr24, Content::Color, Alpha::Opaque, nullptr,
         PNG_COLOR_TYPE_RGB},
        {"opaque 32-bit colour", 37, 29, PixelFormat::Bgra32, Content::Color, Alpha::Opaque,
         nullptr, PNG_COLOR_TYPE_RGB},
        {"varying alpha", 37, 29, PixelFormat::Bgra32, Content::Color, Alpha::Varying, nullptr,
         PNG_COLOR_TYPE_RGB_ALPHA},
        {"24-bit grey", 37, 29, PixelFormat::Bgr24, Content::Grey, Alpha::Opaque, nullptr,
         PNG_COLOR_TYPE_GRAY},
        {"opaque 32-bit grey", 37, 29, PixelFormat::Bgra32, Content::Grey, Alpha::Opaque, nullptr,
         PNG_COLOR_TYPE_GRAY},
        {"grey with alpha", 37, 29, PixelFormat::Bgra32, Content::Grey, Alpha::Varying, nullptr,
         PNG_COLOR_TYPE_GRAY_ALPHA},
        {"1 x 1", 1, 1, PixelFormat::Bgra32, Content::Color, Alpha::Varying,
         [](Bitmap& b) {
             b.setPixel(0, 0, {10, 200, 30, 128});
         },
         PNG_COLOR_TYPE_RGB_ALPHA},
        {"one column", 1, 101, PixelFormat::Bgr24, Content::Color, Alpha::Opaque, nullptr,
         PNG_COLOR_TYPE_RGB},
        {"one row", 103, 1, PixelFormat::Bgra32, Content::Grey, Alpha::Varying, nullptr,
         PNG_COLOR_TYPE_GRAY_ALPHA},
        {"grey but for the last pixel", 31, 17, PixelFormat::Bgr24, Content::Grey, Alpha::Opaque,
         [](Bitmap& b) {
             b.setPixel(30, 16, {1, 1, 2, 255});
         },
         PNG_COLOR_TYPE_RGB},
        {"opaque but for the last pixel", 31, 17, PixelFormat::Bgra32, Content::Grey, Alpha::Opaque,
         [](Bitmap& b) {
             b.setPixel(30, 16, {9, 9, 9, 254});
         },
         PNG_COLOR_TYPE_GRAY_ALPHA},
    };
    for (const auto& c : cases) {
        for (const int workers : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " workers");
            test::TempFolder folder;
            Bitmap bitmap = picture(c.width, c.height, c.format, c.content, c.alpha);
            if (c.touch) {
                c.touch(bitmap);
            }
            const QString path = folder.file("out.png");
            writePngFile(bitmap, path, workers);

            const Decoded decoded = readPng(path);
            ASSERT_NO_FATAL_FAILURE(expectSamePixels(decoded, bitmap));
            EXPECT_EQ(decoded.colorType, c.colorType);
            EXPECT_EQ(decoded.bitDepth, 8);
            EXPECT_EQ(decoded.interlace, PNG_INTERLACE_NONE);
            EXPECT_EQ(chunksOf(test::fileBytes(path)),
                      (std::vector<std::string>{"IHDR", "sRGB", "IDAT", "IEND"}));
        }
    }
}

// Rows of a grey picture built so that one filter wins each, the choice weighing each filtered
// byte as its distance from zero: a step down of 5 weighs 5, not 251. Each row is made from the
// one above; the filter byte that starts each row of the image data must be the one named.
TEST(PngWriter, EachRowIsFilteredWithTheFilterThatWeighsLeast) {
    enum Filter { None, Sub, Up, Average, Paeth };
    constexpr int Width = 48;
    using Row = std::vector<int>;
    const auto each = [](auto value) {
        Row row(Width);
        for (int x = 0; x < Width; ++x) {
            row[x] = value(x);
        }
        return row;
    };
    const Row zigzag = each([](int x) { return x % 2 * 90 + 30; });
    const struct {
        const char* name;
        Filter filter;
        std::function<Row(const Row& above)> make;
    } rows[] = {
        // The first row's neighbours above are zero, so Sub ties with Paeth and wins as the first.
        {"flat bright", Sub, [&](const Row&) { return each([](int) { return 200; }); }},
        {"dark and sparse", None,
         [&](const Row&) { return each([](int x) { return x % 5 == 0 ? 3 : 0; }); }},
        {"zigzag", Average, [&](const Row&) { return zigzag; }},
        // Under a zigzag, so that neither Up nor Paeth predicts it; weighed as unsigned bytes, its
        // steps of -5 would make it the worst instead of the best for Sub.
        {"falling ramp", Sub, [&](const Row&) { return each([](int x) { return 250 - 5 * x; }); }},
        {"the average of left and above", Average,
         [&](const Row& above) {
             Row row(Width);
             for (int x = 0, left = 0; x < Width; ++x) {
                 left = row[x] = (left + above[x]) >> 1;
             }
             return row;
         }},
        // Left half as above, right half flat: only Paeth predicts both halves.
        {"half above, half flat", Paeth,
         [&](const Row& above) {
             return each([&](int x) { return x < Width / 2 ? above[x] : 77; });
         }},
        {"zigzag again", Up, [&](const Row&) { return zigzag; }},
        {"rising ramp", Sub, [&](const Row&) { return each([](int x) { return 40 + 4 * x; }); }},
        // Up and Paeth both give zeros; Up comes first.
        {"the row above again", Up, [&](const Row& above) { return above; }},
    };
    Bitmap bitmap(Width, static_cast<std::int64_t>(std::size(rows)), PixelFormat::Bgr24);
    Row above(Width, 0);
    for (std::int64_t y = 0; y < bitmap.height(); ++y) {
        const Row row = rows[y].make(above);
        for (int x = 0; x < Width; ++x) {
            const auto v = static_cast<std::uint8_t>(row[x]);
            bitmap.setPixel(x, y, {v, v, v, 255});
        }
        above = row;
    }
    test::TempFolder folder;
    const QString path = folder.file("filters.png");
    writePngFile(bitmap, path, 1);

    const Decoded decoded = readPng(path);
    ASSERT_NO_FATAL_FAILURE(expectSamePixels(decoded, bitmap));
    ASSERT_EQ(decoded.colorType, PNG_COLOR_TYPE_GRAY);
    const std::size_t rowLength = Width + 1;
    const std::vector<std::uint8_t> data =
        imageDataOf(test::fileBytes(path), rowLength * std::size(rows));
    ASSERT_FALSE(data.empty()) << "the image data does not inflate to the rows";
    for (std::size_t y = 0; y < std::size(rows); ++y) {
        EXPECT_EQ(static_cast<int>(data[y * rowLength]), rows[y].filter) << rows[y].name;
    }
}

// Pictures of several bands: the pieces deflated apart must join into one valid stream, the
// same whichever worker does which band. Rows longer than a band are cut within the row.
TEST(PngWriter, BandsJoinIntoTheSameFileForEveryWorkerCount) {
    const struct {
        const char* name;
        std::int64_t width, height;
        PixelFormat format;
        Alpha alpha;
    } cases[] = {
        {"tall", 1000, 5000, PixelFormat::Bgr24, Alpha::Opaque},
        {"rows longer than a band", 1'100'000, 6, PixelFormat::Bgra32, Alpha::Varying},
    };
    // Both compressors: libdeflate's bands are whole streams that are made to run on, zlib's end
    // with a sync flush.
    const PngCompression engines[] = {
        {}, {4, PngCompression::Engine::Zlib, PngCompression::Strategy::Filtered, false}};
    for (const auto& c : cases) {
        const Bitmap bitmap = picture(c.width, c.height, c.format, Content::Color, c.alpha);
        for (const PngCompression& engine : engines) {
            SCOPED_TRACE(std::string(c.name) + (engine.engine == PngCompression::Engine::Zlib
                                                    ? ", zlib"
                                                    : ", libdeflate"));
            test::TempFolder folder;
            const QString first = folder.file("1.png");
            writePngFile(bitmap, first, 1, engine);
            ASSERT_NO_FATAL_FAILURE(expectSamePixels(readPng(first), bitmap));
            const QByteArray bytes = test::fileBytes(first);
            std::size_t largestIdat = 0;
            EXPECT_EQ(folded(chunksOf(bytes, &largestIdat)),
                      (std::vector<std::string>{"IHDR", "sRGB", "IDAT", "IEND"}));
            EXPECT_LE(largestIdat, std::size_t{1} << 20);
            EXPECT_GT(static_cast<std::size_t>(bytes.size()), 2 * largestIdat) << "not many chunks";

            for (const int workers : {2, 4, 4}) {
                const QString path = folder.file("again.png");
                writePngFile(bitmap, path, workers, engine);
                EXPECT_TRUE(test::fileBytes(path) == bytes)
                    << workers << " workers wrote other bytes";
            }
        }
    }
}

// A photo's grain goes to the Huffman coder alone, flat areas and text to LZ77: a picture with
// grain above and a flat panel with lines of "text" below is written with both in one stream,
// which must still decode to every pixel, the same for any number of workers.
TEST(PngWriter, GrainAndFlatBandsAreCodedEachTheirWayInOneStream) {
    std::mt19937 random(5);
    const auto grain = [&] {
        std::vector<std::uint8_t> bytes(256 * 1024);
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(random() % 7); // small differences, as filtered
        }
        return bytes;
    };
    std::vector<std::uint8_t> text(256 * 1024, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = i % 640 < 40 && i / 640 % 12 < 8 ? static_cast<std::uint8_t>(i % 5 * 50) : 0;
    }
    EXPECT_TRUE(hardlyRepeats(grain()));
    EXPECT_FALSE(hardlyRepeats(text));
    EXPECT_FALSE(hardlyRepeats(std::vector<std::uint8_t>(256 * 1024, 0)));
    EXPECT_FALSE(hardlyRepeats(std::vector<std::uint8_t>(1000, 3))) << "too little to judge";

    constexpr std::int64_t Width = 1500;
    constexpr std::int64_t Height = 3000; // about six bands of 4 MB
    Bitmap bitmap(Width, Height, PixelFormat::Bgr24);
    for (std::int64_t y = 0; y < Height; ++y) {
        std::uint8_t* p = bitmap.row(y);
        for (std::int64_t x = 0; x < Width * 3; ++x) {
            const bool photo = y < Height / 2;
            p[x] = photo ? static_cast<std::uint8_t>(120 + x / 30 % 40 + random() % 9)
                         : static_cast<std::uint8_t>(y % 20 < 12 && x % 50 < 20 ? 20 : 235);
        }
    }
    test::TempFolder folder;
    const QString first = folder.file("1.png");
    writePngFile(bitmap, first, 1);
    ASSERT_NO_FATAL_FAILURE(expectSamePixels(readPng(first), bitmap));
    const QString again = folder.file("2.png");
    writePngFile(bitmap, again, 2);
    EXPECT_TRUE(test::fileBytes(again) == test::fileBytes(first));
    // Coded by libdeflate alone the grain half costs more: the choice did happen.
    PngCompression everywhere;
    everywhere.byContent = false;
    const QString plain = folder.file("3.png");
    writePngFile(bitmap, plain, 2, everywhere);
    EXPECT_LT(QFileInfo(first).size(), QFileInfo(plain).size());
}

// The converter is what the program's users open their files with most; it must read our
// joined stream, alpha included, to the very pixels written.
TEST(PngWriter, TheConverterReadsTheSamePixels) {
    test::TempFolder folder;
    const Bitmap bitmap =
        picture(1200, 1800, PixelFormat::Bgra32, Content::Color, Alpha::Varying); // 3 bands
    const QString png = folder.file("written.png");
    writePngFile(bitmap, png, 2);

    const QString bmp = folder.file("read back.bmp");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(test::converterPath(), {png, bmp});
    ASSERT_TRUE(process.waitForFinished(120000)) << "the converter did not finish";
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    const Bitmap readBack = readBmpFile(bmp);
    ASSERT_EQ(readBack.width(), bitmap.width());
    ASSERT_EQ(readBack.height(), bitmap.height());
    for (std::int64_t y = 0; y < bitmap.height(); ++y) {
        for (std::int64_t x = 0; x < bitmap.width(); ++x) {
            ASSERT_EQ(readBack.pixel(x, y), bitmap.pixel(x, y)) << "at " << x << ", " << y;
        }
    }
}

TEST(PngWriter, UnwritablePathsAreErrorsNamingTheFile) {
    const bool haveFullDevice = QFileInfo::exists("/dev/full");
    const struct {
        const char* name;
        const char* file;
        bool linkToFullDevice;
        std::int64_t width;
        const char* words;
    } cases[] = {
        {"missing folder", "no such folder/out.png", false, 30, ": No such file or directory."},
        {"full disk", "full.png", true, 30, ": No space left on device."},
        {"empty picture", "empty.png", false, 0, ": the picture is empty."},
    };
    for (const auto& c : cases) {
        if (c.linkToFullDevice && !haveFullDevice) {
            continue;
        }
        for (const int workers : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " workers");
            test::TempFolder folder;
            const QString path = folder.file(c.file);
            if (c.linkToFullDevice) {
                ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(path).constData()), 0);
            }
            Bitmap bitmap(c.width, 20, PixelFormat::Bgra32);
            bitmap.fill({10, 120, 230, 255});
            try {
                writePngFile(bitmap, path, workers);
                FAIL() << "no error";
            } catch (const CodecError& error) {
                const std::string message = error.what();
                EXPECT_NE(message.find("\"" + path.toStdString() + "\"" + c.words),
                          std::string::npos)
                    << message;
            }
            EXPECT_EQ(folder.entries(), QStringList{});
        }
    }
}

// Caps the size of the files this process writes; a write past the cap fails with EFBIG instead of
// raising SIGXFSZ.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = old_;
        capped.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeCap() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

// A disk that fills up after some bands: the workers still busy with later bands are stopped and
// joined (a thread left running would end the test program), and the partial file goes.
TEST(PngWriter, AWriteFailingPartWayStopsTheWorkersAndRemovesTheFile) {
    test::TempFolder folder;
    const Bitmap bitmap = picture(1000, 5000, PixelFormat::Bgr24, Content::Color, Alpha::Opaque);
    const QString path = folder.file("cut.png");
    try {
        const FileSizeCap cap(3 << 20);
        writePngFile(bitmap, path, 4);
        FAIL() << "no error";
    } catch (const CodecError& error) {
        EXPECT_NE(std::string(error.what())
                      .find("Cannot write \"" + path.toStdString() + "\": File too large."),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(folder.entries(), QStringList{});
}

} // namespace
} // namespace plexmont
