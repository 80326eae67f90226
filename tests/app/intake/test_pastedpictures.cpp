// Pictures that arrive as data: what a paste or a drop offers, and the files they become.
#include "app/intake/pastedpictures.h"
#include "app/intake/transfercontent.h"
#include "testpaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plexmont {
namespace {

using test::TempFolder;

QByteArray pngBytes(QRgb color) {
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "PNG"));
    return png;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QDateTime Moment(QDate(2026, 12, 16), QTime(21, 40, 1));

// Names say when the picture came, and a second picture within the same second gets a number;
// PNG data is kept byte for byte, other picture data becomes a PNG of the same pixels.
TEST(PastedPictures, SavesReadableNamesAndKeepsPngDataAsItCame) {
    TempFolder folder;
    PastedPictures pasted(folder.file("Pasted/"));
    const QByteArray png = pngBytes(qRgb(0, 200, 0));
    const QString first = pasted.savePng(png, Moment);
    EXPECT_EQ(first, folder.file("Pasted/Pasted 2026-12-16 21.40.01.png"));
    EXPECT_EQ(fileBytes(first), png);

    QImage bgr(5, 4, QImage::Format_ARGB32);
    bgr.fill(qRgba(10, 20, 30, 128));
    const QString second = pasted.saveImage(bgr, Moment);
    EXPECT_EQ(second, folder.file("Pasted/Pasted 2026-12-16 21.40.01 (2).png"));
    const QImage back(second);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(5, 4));
    EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32).pixel(2, 2), qRgba(10, 20, 30, 128));

    // A BMP on the clipboard under the PNG type is decoded, not copied as it is.
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(bgr.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"));
    const QString third = pasted.savePng(bmp, Moment);
    EXPECT_TRUE(fileBytes(third).startsWith("\x89PNG"));
    EXPECT_EQ(pasted.made(), (QStringList{first, second, third}));

    EXPECT_THROW(pasted.savePng("no picture at all", Moment), PasteError);
    EXPECT_THROW(pasted.saveImage(QImage(), Moment), PasteError);
    EXPECT_EQ(pasted.made().size(), 3) << "nothing is left of a failed paste";
    EXPECT_EQ(QDir(folder.file("Pasted")).entryList(QDir::Files).size(), 3);
}

// A name from a web address is only a file name in the folder, however it is made.
TEST(PastedPictures, ReservedNamesStayInTheFolder) {
    TempFolder folder;
    PastedPictures pasted(folder.file("in/"));
    const struct {
        QString wanted;
        QString expected;
    } cases[] = {
        {"cat.jpg", "cat.jpg"},
        {"cat.jpg", "cat (2).jpg"},
        {"../../escape.png", "escape.png"},
        {"..", "picture"},
        {"", "picture (2)"},
        {".hidden", "hidden"},
        {"a\nb\x1b.gif", "ab.gif"},
        {"100% \"größer\".webp", "100% \"größer\".webp"},
    };
    for (const auto& c : cases) {
        const QString path = pasted.reserveFile(c.wanted);
        EXPECT_EQ(path.toStdString(), (folder.file("in/") + c.expected).toStdString());
        EXPECT_TRUE(QFileInfo(path).isFile());
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList()) << "nothing outside";
    const QString longName = pasted.reserveFile(QString(400, u'é') + ".png");
    EXPECT_LE(QFileInfo(longName).fileName().toUtf8().size(), 255);
}

// Files go once nothing claims them, and all of them at the end of the run; files the run did
// not make are never touched, nor one saved over a pasted picture since, as a join written under
// its name.
TEST(PastedPictures, RemovesOnlyItsOwnFilesOnceUnused) {
    TempFolder folder;
    PastedPictures pasted(folder.file("Pasted/"));
    const QString kept = pasted.savePng(pngBytes(qRgb(1, 2, 3)), Moment);
    const QString dropped = pasted.savePng(pngBytes(qRgb(4, 5, 6)), Moment);
    const QString savedOver = pasted.savePng(pngBytes(qRgb(7, 8, 9)), Moment);
    QFile other(folder.file("Pasted/Pasted 2026-01-01 00.00.00.png"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    QFile join(folder.file("join.png"));
    ASSERT_TRUE(join.open(QIODevice::WriteOnly));
    join.write("the user's join");
    join.close();
    ASSERT_EQ(::rename(QFile::encodeName(join.fileName()).constData(),
                       QFile::encodeName(savedOver).constData()),
              0);

    pasted.removeUnused([&](const QString& path) { return path == kept; });
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_FALSE(QFileInfo::exists(dropped));
    EXPECT_EQ(pasted.made(), QStringList{kept});
    EXPECT_EQ(fileBytes(savedOver), "the user's join");
    pasted.removeAll();
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_TRUE(other.exists()) << "a picture kept by an earlier run stays";
}

// A run killed outright (here a child process that ends without its destructors) leaves its
// pictures behind. The next start removes those that are still the files it made, or keeps them
// for good; never a picture kept by an earlier run, one put under a left name since, or one of a
// run going on beside it.
TEST(PastedPictures, TheNextStartTakesOnlyWhatAKilledRunLeft) {
    using LeftPictures = PastedPictures::LeftPictures;
    for (const LeftPictures what : {LeftPictures::Remove, LeftPictures::Keep}) {
        SCOPED_TRACE(what == LeftPictures::Remove ? "removed" : "kept");
        TempFolder folder;
        const QString pastedFolder = folder.file("Pasted/");
        PastedPictures beside(pastedFolder);
        const QString besides = beside.savePng(pngBytes(qRgb(1, 1, 1)), Moment);
        const QString earlier = pastedFolder + "Pasted 2026-01-01 00.00.00.png";
        QFile kept(earlier);
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.close();

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                PastedPictures killed(pastedFolder);
                killed.savePng(pngBytes(qRgb(2, 2, 2)), Moment.addSecs(1));
                killed.savePng(pngBytes(qRgb(3, 3, 3)), Moment.addSecs(2));
                // As a fetch keeps a picture: under a reserved name, then renamed onto the name
                // of its type.
                const QString reserved = killed.reserveFile("cat");
                const QString named = killed.reserveFile("cat.png");
                QFile data(reserved);
                if (!data.open(QIODevice::WriteOnly) || data.write(pngBytes(qRgb(4, 4, 4))) < 0) {
                    ::_exit(2);
                }
                data.close();
                if (::rename(QFile::encodeName(reserved).constData(),
                             QFile::encodeName(named).constData()) != 0) {
                    ::_exit(3);
                }
                killed.discard(reserved);
                ::_exit(0);
            } catch (...) {
                ::_exit(1);
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const QString left = pastedFolder + "Pasted 2026-12-16 21.40.02.png";
        const QString retaken = pastedFolder + "Pasted 2026-12-16 21.40.03.png";
        const QString fetched = pastedFolder + "cat.png";
        for (const QString& path : {left, retaken, fetched}) {
            ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        }
        // The user put another picture under one of the left names.
        ASSERT_TRUE(QFile::remove(retaken));
        QFile other(retaken);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(pngBytes(qRgb(5, 5, 5)));
        other.close();

        PastedPictures next(pastedFolder);
        next.settleLeftPictures(what);
        const QDir pasted(pastedFolder);
        QStringList expected{QFileInfo(besides).fileName(), QFileInfo(earlier).fileName(),
                             QFileInfo(retaken).fileName()};
        if (what == LeftPictures::Keep) {
            expected << QFileInfo(left).fileName() << QFileInfo(fetched).fileName();
        }
        expected.sort();
        EXPECT_EQ(pasted.entryList(QDir::Files, QDir::Name), expected);
        EXPECT_EQ(pasted.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1)
            << "only the marks of the run beside are left";
        EXPECT_EQ(fileBytes(besides), pngBytes(qRgb(1, 1, 1)));

        // What stays is nobody's now: a later start leaves it too.
        beside.removeAll();
        PastedPictures later(pastedFolder);
        later.settleLeftPictures(LeftPictures::Remove);
        expected.removeOne(QFileInfo(besides).fileName());
        EXPECT_EQ(pasted.entryList(QDir::Files, QDir::Name), expected);
    }
}

// A data folder that cannot hold the folder (a file of that name is in the way) is named in the
// message, and nothing is listed as made.
TEST(PastedPictures, AFolderThatCannotBeMadeIsNamed) {
    TempFolder folder;
    QFile blocker(folder.file("Pasted"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PastedPictures pasted(folder.file("Pasted/"));
    try {
        pasted.savePng(pngBytes(qRgb(0, 0, 0)), Moment);
        ADD_FAILURE() << "the picture was kept where no folder can be";
    } catch (const PasteError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(folder.file("Pasted/")))
            << error.what();
    }
    EXPECT_TRUE(pasted.made().isEmpty());
}

// One kind is taken from what is offered: files first, then picture data, then web addresses.
TEST(TransferContent, TakesFilesThenPictureDataThenWebAddresses) {
    const QUrl web("https://example.org/cat.jpg");
    const QUrl local = QUrl::fromLocalFile("/tmp/a b%.png");
    const QByteArray png = pngBytes(qRgb(0, 255, 0));

    QMimeData files;
    files.setUrls({local, web});
    files.setData("image/png", png);
    TransferContent content = readTransfer(files);
    EXPECT_EQ(content.localNames, QStringList{"/tmp/a b%.png"});
    EXPECT_FALSE(content.hasPictureData());

    QMimeData browser;
    browser.setUrls({web});
    browser.setData("image/png", png);
    content = readTransfer(browser);
    EXPECT_EQ(content.png, png);
    EXPECT_TRUE(content.webAddresses.isEmpty()) << "the picture data is taken, not its address";

    QMimeData image;
    QImage green(2, 2, QImage::Format_RGB32);
    green.fill(qRgb(0, 255, 0));
    image.setImageData(green);
    content = readTransfer(image);
    EXPECT_TRUE(content.hasPictureData());

    const struct {
        QList<QUrl> urls;
        QString text;
        QList<QUrl> expected;
    } addresses[] = {
        {{web, QUrl("ftp://example.org/a.png"), QUrl("http://example.org/b.png")},
         {},
         {web, QUrl("http://example.org/b.png")}},
        {{}, "https://example.org/cat.jpg\n", {web}},
        {{}, "look at https://example.org/cat.jpg", {}},
        {{QUrl("mailto:someone@example.org")}, {}, {}},
        {{QUrl("javascript:alert(1)")}, {}, {}},
    };
    for (const auto& c : addresses) {
        QMimeData data;
        if (!c.urls.isEmpty()) {
            data.setUrls(c.urls);
        }
        if (!c.text.isEmpty()) {
            data.setText(c.text);
        }
        EXPECT_EQ(readTransfer(data).webAddresses, c.expected) << c.text.toStdString();
        EXPECT_EQ(offersPictures(data), !c.expected.isEmpty()) << c.text.toStdString();
    }
    QMimeData nothing;
    nothing.setText("just words");
    EXPECT_TRUE(readTransfer(nothing).isEmpty());
    EXPECT_FALSE(offersPictures(nothing));
}

} // namespace
} // namespace plexmont
