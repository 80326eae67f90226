#include "filebytes.h"
#include "picture/picturerecord.h"
#include "platform/bytesource.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace plexmont {
namespace {

// The file as it was looked at, and what its header says, upright; nothing for what is no
// regular file, which is never opened (a pipe would be waited on).
TEST(PictureRecord, HoldsTheFileAndItsHeaderAsTheyWereLookedAt) {
    const test::TempFolder folder;
    test::makeOrientedJpeg(folder.file("turned.jpg"), 6, QSize(40, 20));
    const PictureRecord turned = readPictureRecord(folder.file("turned.jpg"));
    ASSERT_TRUE(turned.header.has_value());
    EXPECT_EQ(turned.header->format, HeaderFormat::Jpeg);
    EXPECT_EQ(turned.header->width, 40);
    EXPECT_EQ(turned.uprightWidth(), 20);
    EXPECT_EQ(turned.uprightHeight(), 40);
    EXPECT_TRUE(turned.regularFile());
    EXPECT_EQ(turned.fileBytes, QFile(folder.file("turned.jpg")).size());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.file("turned.jpg")).constData(), &info), 0);
    EXPECT_TRUE(turned.sameFile(info));
    info.st_mtim.tv_sec += 1;
    EXPECT_FALSE(turned.sameFile(info)) << "a newer file is another";

    const PictureRecord missing = readPictureRecord(folder.file("missing.png"));
    EXPECT_EQ(missing.lookError, ENOENT);
    EXPECT_FALSE(missing.regularFile());
    EXPECT_FALSE(missing.header.has_value());
    EXPECT_EQ(missing.uprightWidth(), 0);

    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file("pipe.png")).constData(), 0600), 0);
    const PictureRecord pipe = readPictureRecord(folder.file("pipe.png"));
    EXPECT_EQ(pipe.lookError, 0);
    EXPECT_TRUE(S_ISFIFO(pipe.mode));
    EXPECT_FALSE(pipe.header.has_value());

    const PictureRecord text =
        readPictureRecord(test::writeFileBytes(folder.file("text.png"), "not a picture"));
    EXPECT_TRUE(text.regularFile());
    EXPECT_FALSE(text.header.has_value());
}

// What a caller reads beyond the header is read in the same opening, and only for a header.
TEST(PictureRecord, ReadsMoreOnlyOfAFileWithAHeader) {
    const test::TempFolder folder;
    ASSERT_TRUE(QImage(7, 5, QImage::Format_RGB32).save(folder.file("a.png")));
    int calls = 0;
    const RecordReading more = [&calls](const ByteSource& file, PictureRecord& record) {
        ++calls;
        record.rowsLater = file.size() == static_cast<std::uint64_t>(record.fileBytes);
    };
    const PictureRecord png = readPictureRecord(folder.file("a.png"), more);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(png.rowsLater);
    EXPECT_EQ(png.uprightWidth(), 7);
    readPictureRecord(test::writeFileBytes(folder.file("b.png"), "no picture"), more);
    readPictureRecord(folder.path(), more);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace plexmont
