#include "compose/job/imageloader.h"
#include "picture/codecs/codecerror.h"
#include "picture/codecs/picturedecoder.h"
#include "picture/codecs/picturewriter.h"
#include "picture/formatrecognition.h"
#include "picture/pictureend.h"
#include "picture/pictureformats.h"
#include "picture/pictureheader.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <mutex>
#include <webp/encode.h>

namespace plexmont {
namespace {

// What each place makes of a file name: the loader's pixel format, the saver's writer, and
// whether the name is one of the table's formats and a folder scan would take it.
TEST(PictureFormats, EachNameGoesWhereItAlwaysWent) {
    const struct {
        const char* name;
        PixelFormat read;
        PictureWriter writer;
        bool listed;
        bool scanned;
    } cases[] = {
        {"a.jpg", PixelFormat::Bgr24, PictureWriter::Jpeg, true, true},
        {"a.JPEG", PixelFormat::Bgr24, PictureWriter::Jpeg, true, true},
        {"a.Tif", PixelFormat::Bgr24, PictureWriter::Tiff, true, true},
        {"a.tIFF", PixelFormat::Bgr24, PictureWriter::Tiff, true, true},
        {"a.png", PixelFormat::Bgra32, PictureWriter::Png, true, true},
        {"a.PNG", PixelFormat::Bgra32, PictureWriter::Png, true, true},
        {"a.gif", PixelFormat::Bgra32, PictureWriter::Gif, true, true},
        {"a.Bmp", PixelFormat::Bgra32, PictureWriter::Bmp, true, true},
        // Opened and saved, but not taken by a folder scan.
        {"a.WebP", PixelFormat::Bgra32, PictureWriter::Webp, true, false},
        // Only the last extension counts.
        {"a.png.jpg", PixelFormat::Bgr24, PictureWriter::Jpeg, true, true},
        {"a.jpg.png", PixelFormat::Bgra32, PictureWriter::Png, true, true},
        {"a.tif.webp", PixelFormat::Bgra32, PictureWriter::Webp, true, false},
        // Read and scanned, never written: an output of that name is a BMP like any other.
        {"a.heic", PixelFormat::Bgra32, PictureWriter::Bmp, true, true},
        {"a.HEIF", PixelFormat::Bgra32, PictureWriter::Bmp, true, true},
        {"a.avif", PixelFormat::Bgra32, PictureWriter::Bmp, true, true},
        {"a.Jxl", PixelFormat::Bgra32, PictureWriter::Bmp, true, true},
        // A dot-file's whole name is its extension.
        {".png", PixelFormat::Bgra32, PictureWriter::Png, true, true},
        {"/d/.jpeg", PixelFormat::Bgr24, PictureWriter::Jpeg, true, true},
        // Nothing the table lists: 32 bits in, BMP out.
        {".hidden", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"noextension", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"a.", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"/x.jpg/1", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"a.jpe", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"a.tiff~", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"a.jpg ", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
        {"a.jfif", PixelFormat::Bgra32, PictureWriter::Bmp, false, false},
    };
    for (const auto& c : cases) {
        const PictureFormat* format = pictureFormatOf(QString::fromUtf8(c.name));
        EXPECT_EQ(pixelFormatForFile(QString::fromUtf8(c.name)), c.read) << c.name;
        EXPECT_EQ(outputWriterFor(QString::fromUtf8(c.name)), c.writer) << c.name;
        EXPECT_EQ(format != nullptr, c.listed) << c.name;
        EXPECT_EQ(format != nullptr && format->scanned, c.scanned) << c.name;
    }
}

// A row whose extension is not in lower case, or is in two rows, could never be found by it.
TEST(PictureFormats, EveryExtensionFindsItsOwnRow) {
    for (const PictureFormat& format : pictureFormats()) {
        for (const std::string_view extension : format.extensions) {
            const QString text = QString::fromLatin1(extension.data(), extension.size());
            EXPECT_EQ(pictureFormatForExtension(text), &format) << text.toStdString();
        }
    }
    EXPECT_EQ(pictureFormatForExtension(u".JPG"), nullptr);
    EXPECT_EQ(pictureFormatForExtension(u"jpg"), nullptr);
    EXPECT_EQ(pictureFormatForExtension(u""), nullptr);
}

TEST(PictureFormats, DialogFiltersAreTheUsersTexts) {
    EXPECT_EQ(openDialogFilters(),
              QStringList({"All (*.gif *.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp *.heic *.heif "
                           "*.avif *.jxl)",
                           "GIF Image (*.gif)", "Portable Network Graphics (*.png)",
                           "JPEG Image File (*.jpg)", "JPEG Image File (*.jpeg)", "Bitmaps (*.bmp)",
                           "TIFF Images (*.tif)", "TIFF Images (*.tiff)",
                           "Web Picture Format (*.webp)", "HEIC Image (*.heic)",
                           "HEIF Image (*.heif)", "AVIF Image (*.avif)", "JPEG XL Image (*.jxl)"}));
    EXPECT_EQ(saveDialogFilters(),
              QStringList({"PNG Image (*.png)", "JPEG Image (*.jpg)", "TIFF Image (*.tif)",
                           "GIF Image (*.gif)", "BMP Image (*.bmp)", "WEBP Image (*.webp)"}));
    EXPECT_EQ(defaultSaveSuffix(), QStringLiteral("png"));
}

// What a newcomer reads in the table, checked against the real encoders and decoders: each read
// format's file, made by its own tools, is recognised as its row, its header read, its cut copy
// seen cut and its pixels decoded by whom the row says.
TEST(FormatTable, EachReadFormatIsRecognisedReadAndDecodedAsItsRowSays) {
    test::TempFolder folder;
    const QString source = test::solidPicture(folder.file("source.png"), 7, 5);
    const auto encode = [&](const QString& program, QStringList arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForFinished(120000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    };
    const struct {
        const char* file;
        const char* recognisedAs; // the row whose name the recogniser gives the file
        bool cutIsSeen;           // a bare JPEG XL code stream gives no end of its own
    } cases[] = {
        {"a.gif", "GIF", true},      {"a.png", "PNG", true},   {"a.jpg", "JPEG", true},
        {"a.bmp", "BMP", true},      {"a.tif", "TIFF", true},  {"a.webp", "WebP", true},
        {"a.heic", "HEIC", true},    {"a.heif", "HEIC", true}, {"a.avif", "AVIF", true},
        {"a.jxl", "JPEG XL", false},
    };
    int rowsChecked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = folder.file(c.file);
        const PictureFormat* row = pictureFormatOf(path);
        ASSERT_TRUE(row && row->input);
        const QString extension = QString::fromLatin1(c.file).section('.', 1);
        if (extension == "heic" || extension == "heif" || extension == "avif") {
            encode("heif-enc", {"-q", "90", source, "-o", path});
        } else if (extension == "jxl") {
            encode("cjxl", {source, path});
        } else {
            test::runConverter({source, path});
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        const std::span<const std::uint8_t> span(
            reinterpret_cast<const std::uint8_t*>(bytes.data()),
            static_cast<std::size_t>(bytes.size()));

        const PictureFormat* recognised = recognisedPictureFormat(span);
        ASSERT_NE(recognised, nullptr);
        EXPECT_EQ(recognised->name, c.recognisedAs);
        EXPECT_EQ(recognised->input->content, row->input->content);

        const std::optional<PictureHeader> header = readPictureHeader(path);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->format, row->input->content);
        EXPECT_EQ(header->width, 7);
        EXPECT_EQ(header->height, 5);

        EXPECT_FALSE(pictureEndsEarly(path));
        const QString cut = folder.file(QStringLiteral("cut-") + c.file);
        QFile cutFile(cut);
        ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
        cutFile.write(bytes.left(bytes.size() * 3 / 4));
        cutFile.close();
        EXPECT_EQ(pictureEndsEarly(cut), c.cutIsSeen);

        const std::optional<DecodedPicture> decoded = decodePicture(span);
        EXPECT_EQ(decoded.has_value(), row->input->reader == PictureReader::Program);
        if (row->input->converterReads) {
            test::runConverter({path, folder.file(QStringLiteral("converted.bmp"))});
        }
        ++rowsChecked;
    }
    int readRows = 0;
    for (const PictureFormat& format : pictureFormats()) {
        readRows += format.input ? 1 : 0;
    }
    EXPECT_EQ(rowsChecked, readRows) << "a read format without a case here";
}

// The rows of a writer, its rows painted and the files it made.
class RecordedRows final : public RowSource {
public:
    RecordedRows(std::int64_t width, std::int64_t height) : width_(width), height_(height) {}

    std::int64_t width() const override { return width_; }
    std::int64_t height() const override { return height_; }
    PixelFormat format() const override { return PixelFormat::Bgra32; }
    // Every pixel opaque but the first, transparent.
    void paintRows(std::int64_t top, Bitmap& band) const override {
        band.fill({40, 120, 200, 255});
        if (top == 0) {
            std::uint8_t* first = band.data();
            first[3] = 0;
        }
        const std::lock_guard lock(mutex_);
        tops_.push_back(top);
        heights_.push_back(band.height());
    }
    PixelNeeds pixelNeeds() const override { return {true, true}; }

    // The bands painted in the order asked, each from its top.
    std::vector<std::pair<std::int64_t, std::int64_t>> bands() const {
        std::vector<std::pair<std::int64_t, std::int64_t>> bands;
        for (std::size_t i = 0; i < tops_.size(); ++i) {
            bands.emplace_back(tops_[i], heights_[i]);
        }
        return bands;
    }

private:
    std::int64_t width_;
    std::int64_t height_;
    mutable std::mutex mutex_;
    mutable std::vector<std::int64_t> tops_;
    mutable std::vector<std::int64_t> heights_;
};

// Each written format's longest side is the one its library writes: a picture of that side is
// written, one pixel more refused with the table's sentence; the rows are asked for as the row
// says, and the alpha of a transparent pixel reaches the file as it says.
TEST(FormatTable, EachWriterTakesRowsAndWritesAlphaAndSidesAsItsRowSays) {
    EXPECT_EQ(largestSide(PictureWriter::Jpeg), JPEG_MAX_DIMENSION);
    EXPECT_EQ(largestSide(PictureWriter::Webp), WEBP_MAX_DIMENSION);
    EXPECT_EQ(largestSide(PictureWriter::Gif), 0xFFFF) << "the format's 16-bit sides";
    test::TempFolder folder;
    for (const PictureFormat& format : pictureFormats()) {
        if (!format.output) {
            continue;
        }
        const OutputTraits& output = *format.output;
        const std::string name(format.name);
        SCOPED_TRACE(name);
        const QString path =
            folder.file(QString::fromLatin1(format.extensions.front().substr(1)).prepend("a."));

        // Tall enough for several bands of every writer that takes bands.
        const RecordedRows rows(512, 6000);
        writePictureFile(output.writer, rows, path, WriteSettings{});
        std::int64_t next = 0;
        bool inOrder = true;
        std::vector<int> painted(static_cast<std::size_t>(rows.height()), 0);
        for (const auto& [top, height] : rows.bands()) {
            inOrder = inOrder && top == next;
            next = top + height;
            for (std::int64_t y = top; y < top + height; ++y) {
                ++painted[static_cast<std::size_t>(y)];
            }
        }
        EXPECT_TRUE(std::ranges::all_of(painted, [](int times) { return times >= 1; }));
        if (output.paintsFromTheTop()) {
            EXPECT_TRUE(inOrder && next == rows.height()) << "each row once, from the top";
        }
        if (output.rows == RowOrder::WholePicture) {
            EXPECT_EQ(rows.bands().size(), 1u);
        }
        const QImage written(path);
        ASSERT_FALSE(written.isNull());
        EXPECT_EQ(written.size(), QSize(512, 6000));
        EXPECT_EQ(written.hasAlphaChannel() && qAlpha(written.pixel(0, 0)) < 255,
                  output.alpha != AlphaWritten::Never);

        const std::int64_t largest = output.largestSide;
        if (largest == 0) {
            continue;
        }
        const RecordedRows longest(largest, 1);
        writePictureFile(output.writer, longest, path, WriteSettings{});
        const std::optional<PictureHeader> header = readPictureHeader(path);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, largest);
        const RecordedRows tooLong(1, largest + 1);
        try {
            writePictureFile(output.writer, tooLong, path, WriteSettings{});
            ADD_FAILURE() << "a side of " << largest + 1 << " was written";
        } catch (const CodecError& error) {
            EXPECT_EQ(error.reason(), CodecFailure::SideTooLong);
            EXPECT_EQ(error.sentence(path), sideLimitSentence(output.writer));
        }
    }
}

} // namespace
} // namespace plexmont
