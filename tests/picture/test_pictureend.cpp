#include "picture/pictureend.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void runEncoder(const QString& program, const QStringList& arguments) {
    QProcess encoder;
    encoder.setProcessChannelMode(QProcess::MergedChannels);
    encoder.start(program, arguments);
    ASSERT_TRUE(encoder.waitForFinished(60000)) << program.toStdString();
    ASSERT_EQ(encoder.exitCode(), 0) << encoder.readAll().toStdString();
}

// Every format's file whole, then cut from just past its signature to one byte short: whole it is
// never taken as cut short, cut it always is.
TEST(PictureEnd, EveryFormatCutAnywhereEndsEarly) {
    TempFolder folder;
    // Noise, so that the coded data is long enough to be cut inside.
    test::runConverter({"-size", "40x24", "xc:", "+noise", "Random", folder.file("base.png")});
    struct Made {
        const char* name;
        QStringList options;
    };
    const Made made[] = {
        {"a.png", {}},
        {"interlaced.png", {"-interlace", "PNG"}},
        {"a.jpg", {}},
        {"progressive.jpg", {"-interlace", "JPEG"}},
        {"a.gif", {}},
        {"a.bmp", {}},
        {"BMP3:v3.bmp", {}},
        {"rle.bmp", {"-colors", "16", "-compress", "RLE"}},
        {"le.tif", {"-endian", "LSB"}},
        {"be.tif", {"-endian", "MSB"}},
        {"lossy.webp", {"-quality", "80"}},
        {"lossless.webp", {"-define", "webp:lossless=true"}},
        {"a.heic", {}},
        {"a.avif", {}},
    };
    QStringList files;
    for (const Made& m : made) {
        QString output = QString::fromLatin1(m.name);
        const qsizetype colon = output.indexOf(':');
        const QString path = folder.file(output.mid(colon + 1));
        output = output.left(colon + 1) + path;
        test::runConverter(QStringList{folder.file("base.png")} + m.options + QStringList{output});
        files << path;
    }
    // JPEG XL's container; the bare code stream says nothing of its end.
    runEncoder("cjxl",
               {folder.file("base.png"), folder.file("boxed.jxl"), "--container=1", "--quiet"});
    files << folder.file("boxed.jxl");

    const QString cut = folder.file("cut");
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray whole = fileBytes(path);
        ASSERT_GT(whole.size(), 100);
        EXPECT_FALSE(pictureEndsEarly(path));
        // Every length near the start, where the headers lie, and near the end, where the last
        // parts lie; a few in between.
        for (qsizetype length = 16; length < whole.size();
             length += length < 512 || length >= whole.size() - 512 ? 1 : whole.size() / 64 + 1) {
            writeBytes(cut, whole.left(length));
            if (!pictureEndsEarly(cut)) {
                ADD_FAILURE() << "taken as whole when cut to " << length << " of " << whole.size()
                              << " bytes";
                break;
            }
        }
        // What follows a complete picture is no part of it.
        writeBytes(cut, whole + QByteArray(7, '\0'));
        EXPECT_FALSE(pictureEndsEarly(cut));
    }
}

// What is not a picture, or not one this check can judge, is left to the readers after it.
TEST(PictureEnd, OtherFilesAreNotCalledCutShort) {
    TempFolder folder;
    const QString path = folder.file("file");
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"text", "<html><body>No picture here.</body></html>"},
        {"a bare JPEG XL code stream", QByteArray("\xff\x0a\x00\x01\x02\x03", 6)},
        {"a JPEG whose segments are damaged", QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF\0", 11) +
                                                  QByteArray(5, 'x') + QByteArray(20, 'y')},
    };
    for (const auto& c : cases) {
        writeBytes(path, c.bytes);
        EXPECT_FALSE(pictureEndsEarly(path)) << c.what;
    }
    EXPECT_FALSE(pictureEndsEarly(folder.file("missing.png")));
    EXPECT_FALSE(pictureEndsEarly(folder.path()));
}

} // namespace
} // namespace plexmont
