#include "filebytes.h"
#include "picture/exif/exifdate.h"
#include "picture/exif/exiforientation.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::exifDateBlock;

const QByteArray Original = "2021:03:04 05:06:07";
const QByteArray Changed = "2022:10:11 12:13:14";
const QDateTime OriginalTime(QDate(2021, 3, 4), QTime(5, 6, 7));
const QDateTime ChangedTime(QDate(2022, 10, 11), QTime(12, 13, 14));

std::optional<QDateTime> dateOf(const QByteArray& payload) {
    return exifDateTaken({reinterpret_cast<const std::uint8_t*>(payload.constData()),
                          static_cast<std::size_t>(payload.size())});
}

// Writes a number over the block at an offset counted from the TIFF header, as EXIF counts.
QByteArray patched(QByteArray payload, bool bigEndian, int tiffOffset, std::uint32_t value,
                   int size = 4) {
    for (int i = 0; i < size; ++i) {
        const int shift = bigEndian ? 8 * (size - 1 - i) : 8 * i;
        payload[6 + tiffOffset + i] = static_cast<char>((value >> shift) & 0xFF);
    }
    return payload;
}

TEST(ExifDate, TakesDateTimeOriginalThenDateTimeInEitherByteOrder) {
    const struct {
        const char* name;
        QByteArray original;
        QByteArray changed;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"both", Original, Changed, OriginalTime},
        {"only DateTimeOriginal", Original, {}, OriginalTime},
        {"only DateTime", {}, Changed, ChangedTime},
        {"neither", {}, {}, std::nullopt},
        {"a camera without a clock", "0000:00:00 00:00:00", Changed, ChangedTime},
        {"blanks", "    :  :     :  :  ", {}, std::nullopt},
        {"a date that does not exist", "2021:02:30 10:00:00", {}, std::nullopt},
        {"slashes for colons", "2021/03/04 05:06:07", {}, std::nullopt},
        {"cut short", "2021:03:04 05:06", {}, std::nullopt},
    };
    for (const bool bigEndian : {true, false}) {
        for (const auto& c : cases) {
            EXPECT_EQ(dateOf(exifDateBlock(bigEndian, c.original, c.changed)), c.expected)
                << c.name << (bigEndian ? ", big-endian" : ", little-endian");
        }
    }
}

TEST(ExifDate, DamagedBlocksGiveNothingOrWhatIsIntactAndNeverCrash) {
    for (const bool bigEndian : {true, false}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const QByteArray whole = exifDateBlock(bigEndian, Original, Changed);
        // The layout of exifDateBlock with both dates: the first directory at 8 with DateTime
        // and the pointer (value at 30), the Exif directory at 38 with DateTimeOriginal (count
        // at 44, offset at 48), then the texts.
        const struct {
            const char* name;
            int offset;
            std::uint32_t value;
            std::optional<QDateTime> expected;
        } damages[] = {
            {"first directory far beyond the end", 4, 0xFFFFFFFFu, std::nullopt},
            {"Exif directory beyond the end", 30, 0xFFFFFFF0u, ChangedTime},
            {"original text beyond the end", 48, 0x7FFFFFFFu, ChangedTime},
            {"original text of four billion characters", 44, 0xFFFFFFFFu, ChangedTime},
            {"Exif directory pointing at the header", 30, 0, ChangedTime},
        };
        for (const auto& d : damages) {
            EXPECT_EQ(dateOf(patched(whole, bigEndian, d.offset, d.value)), d.expected) << d.name;
        }
        // More entries claimed than the block holds: the ones that are there are still read.
        EXPECT_EQ(dateOf(patched(whole, bigEndian, 8, 0xFFFF, 2)), OriginalTime);

        // Every cut of the block: the texts come last, DateTime first, so a cut gives nothing,
        // DateTime, or (whole) the original date.
        for (qsizetype size = 0; size < whole.size(); ++size) {
            const std::optional<QDateTime> date = dateOf(whole.left(size));
            EXPECT_TRUE(!date || *date == ChangedTime) << "cut to " << size;
        }
        EXPECT_EQ(dateOf(whole), OriginalTime);
    }
    EXPECT_EQ(dateOf(QByteArray("Exif\0\0MM\0\x2a", 10)), std::nullopt);
    EXPECT_EQ(dateOf(QByteArray("JFIF\0\0MM\0\x2a\0\0\0\x08", 14)), std::nullopt);
    EXPECT_EQ(dateOf(QByteArray(200, '\xFF')), std::nullopt);
}

TEST(ExifDate, TheOrientationReaderSharesTheWalkAndIgnoresDates) {
    // A block with dates and no orientation is upright; the orientation of makeOrientedJpeg's
    // block is read through the same directory walk.
    const QByteArray dated = exifDateBlock(false, Original, Changed);
    EXPECT_EQ(exifOrientation({reinterpret_cast<const std::uint8_t*>(dated.constData()),
                               static_cast<std::size_t>(dated.size())}),
              1);
    const QByteArray oriented("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0",
                              28);
    EXPECT_EQ(exifOrientation({reinterpret_cast<const std::uint8_t*>(oriented.constData()),
                               static_cast<std::size_t>(oriented.size())}),
              6);
}

std::optional<QDateTime> dateInFile(const QString& path) {
    return dateOf(test::fileBytes(path));
}

// The fuzzer's seeds, and every input that once crashed a reader.
TEST(ExifFuzzInputs, DateSeedsGiveADateAndRegressionsAreSurvived) {
    const QStringList seeds = test::filesIn(QStringLiteral(PLEXMONT_EXIF_FUZZ_DIR "/seeds"));
    ASSERT_FALSE(seeds.isEmpty());
    for (const QString& path : seeds) {
        const bool dated = QFileInfo(path).fileName().startsWith(QLatin1String("date-"));
        EXPECT_EQ(dateInFile(path).has_value(), dated) << path.toStdString();
    }
    for (const QString& path :
         test::filesIn(QStringLiteral(PLEXMONT_EXIF_FUZZ_DIR "/regressions"))) {
        dateInFile(path);
    }
}

class JpegDateTest : public testing::Test {
protected:
    test::TempFolder folder_;
};

TEST_F(JpegDateTest, ReadsTheExifBlockOfAFileAndNothingElse) {
    const QString dated = folder_.file(QStringLiteral("taken ü 100%.jpg"));
    test::makeJpegWithApp1(dated, exifDateBlock(true, Original, Changed));
    EXPECT_EQ(jpegDateTaken(dated), OriginalTime);

    // An XMP block before the EXIF one is passed over.
    const QString both = folder_.file(QStringLiteral("xmp.jpg"));
    test::makeJpegWithApp1(both, exifDateBlock(false, {}, Changed));
    {
        QFile file(both);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const QByteArray xmp("http://ns.adobe.com/xap/1.0/\0<x/>", 33);
        bytes.insert(2, QByteArray("\xFF\xE1\0\x23", 4) + xmp);
        file.seek(0);
        file.write(bytes);
    }
    EXPECT_EQ(jpegDateTaken(both), ChangedTime);

    const QString plain = folder_.file(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(plain));
    const QString png = folder_.file(QStringLiteral("plain.png"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(png));
    EXPECT_EQ(jpegDateTaken(plain), std::nullopt);
    EXPECT_EQ(jpegDateTaken(png), std::nullopt);
    EXPECT_EQ(jpegDateTaken(folder_.file(QStringLiteral("missing.jpg"))), std::nullopt);

    // A file cut inside its EXIF segment.
    const QByteArray bytes = test::fileBytes(dated);
    const QString cut = folder_.file(QStringLiteral("cut.jpg"));
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(bytes.left(40));
    cutFile.close();
    EXPECT_EQ(jpegDateTaken(cut), std::nullopt);
}

} // namespace
} // namespace plexmont
