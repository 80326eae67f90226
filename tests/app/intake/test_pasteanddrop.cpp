// Pictures that come as data or as web addresses, through the main window: Edit > Paste with
// the clipboard's picture data and files, and a browser's drop of a picture or of its address,
// fetched from a loopback web server.
#include "app/imagelist/imagelistmodel.h"
#include "app/intake/pastedpictures.h"
#include "app/window/mainwindow.h"
#include "namedchild.h"
#include "pictureserver.h"
#include "recordingshell.h"
#include "recordingwindow.h"
#include "testpaths.h"
#include "testpictures.h"
#include "windowparts.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

QByteArray greenPng(int w = 6, int h = 4) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(qRgb(0, 255, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, "PNG"));
    return png;
}

class PasteAndDrop : public testing::Test {
protected:
    PasteAndDrop() : window_(std::make_unique<MainWindow>(test::windowParts(prompts_, shell_))) {}
    ~PasteAndDrop() override {
        // The pictures this window kept go with it, whatever the test did.
        const QStringList made = window_ ? window_->pastedPictures().made() : QStringList();
        window_.reset();
        for (const QString& path : made) {
            QFile::remove(path);
        }
    }

    template <typename T> T* child(const char* name) { return test::namedChild<T>(*window_, name); }
    const ImageListModel& list() { return window_->imageList(); }
    QString entryPath(int row) { return list().entries().at(row).path; }

    // A drag from another program entering the list and dropped on it.
    bool drop(QMimeData& mime) {
        QWidget* target = child<QAbstractScrollArea>("imageList")->viewport();
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        // The fetch runs once the drop has returned to the program that dragged.
        QCoreApplication::processEvents();
        return dropped.isAccepted();
    }

    TempFolder folder_;
    test::RecordingPrompts prompts_;
    test::RecordingShell shell_;
    std::unique_ptr<MainWindow> window_;
};

// Picture data on the clipboard becomes a PNG file among the pasted pictures, listed with its size
// as one undo step. The file stays while undo or redo could bring its entry back, goes once
// nothing can, and the rest go with the window.
TEST_F(PasteAndDrop, PastedPictureDataIsAFileForAsLongAsTheListCanReachIt) {
    auto* mime = new QMimeData;
    mime->setData("image/png", greenPng(6, 4));
    QApplication::clipboard()->setMimeData(mime);
    child<QAction>("pasteAction")->trigger();
    ASSERT_EQ(list().count(), 1) << (prompts_.messages.empty()
                                         ? std::string()
                                         : prompts_.messages[0].text.toStdString());
    const QString pasted = entryPath(0);
    EXPECT_TRUE(pasted.startsWith(window_->pastedPictures().folder()));
    EXPECT_TRUE(QFileInfo(pasted).fileName().startsWith("Pasted 2")) << pasted.toStdString();
    EXPECT_EQ(list().entries().at(0).width, 6);
    EXPECT_EQ(list().entries().at(0).height, 4);
    EXPECT_EQ(child<QAction>("undoAction")->text(), "&Undo Paste");
    EXPECT_EQ(window_->statusText(0), "1 image");

    child<QAction>("undoAction")->trigger();
    EXPECT_EQ(list().count(), 0);
    EXPECT_TRUE(QFileInfo::exists(pasted)) << "redo can bring it back";
    child<QAction>("redoAction")->trigger();
    EXPECT_EQ(entryPath(0), pasted);
    child<QAction>("undoAction")->trigger();
    // A new command forgets the redo step: nothing can bring the picture back now.
    const QString other = test::solidPicture(folder_.file("other.png"), 2, 2);
    {
        const ListStep step(window_->imageList(), "Add Files");
        window_->addEntry(other);
    }
    EXPECT_FALSE(QFileInfo::exists(pasted));

    // Files copied in a file manager are added as they are, with nothing copied.
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(other)});
    QApplication::clipboard()->setMimeData(files);
    child<QAction>("pasteAction")->trigger();
    EXPECT_EQ(entryPath(list().count() - 1), other);
    EXPECT_EQ(child<QAction>("undoAction")->text(), "&Undo Paste");
    EXPECT_TRUE(window_->pastedPictures().made().isEmpty());

    // The last paste stays in the list until the window goes, and goes with it.
    auto* again = new QMimeData;
    again->setData("image/png", greenPng());
    QApplication::clipboard()->setMimeData(again);
    child<QAction>("pasteAction")->trigger();
    const QString last = entryPath(list().count() - 1);
    EXPECT_TRUE(QFileInfo::exists(last));
    window_.reset();
    EXPECT_FALSE(QFileInfo::exists(last));
}

TEST_F(PasteAndDrop, KeepPastedPicturesLeavesThemAfterTheWindowAndAnEmptyClipboardSaysSo) {
    QApplication::clipboard()->setMimeData(new QMimeData);
    child<QAction>("pasteAction")->trigger();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, "The clipboard holds no picture, no picture file and "
                                         "no address of a picture.");
    EXPECT_EQ(list().count(), 0);

    QImage picture(3, 3, QImage::Format_ARGB32);
    picture.fill(qRgba(255, 0, 0, 100));
    auto* mime = new QMimeData;
    mime->setImageData(picture);
    QApplication::clipboard()->setMimeData(mime);
    child<QAction>("keepPastedAction")->trigger();
    child<QAction>("pasteAction")->trigger();
    ASSERT_EQ(list().count(), 1);
    const QString kept = entryPath(0);
    window_.reset();
    ASSERT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(QImage(kept).convertToFormat(QImage::Format_ARGB32).pixel(1, 1),
              qRgba(255, 0, 0, 100));
    QFile::remove(kept);
}

// A browser's drop: picture data is taken as a paste; an address alone is fetched, and what comes
// back must be a picture of a size the program takes. Every failure names the address and leaves
// no file behind.
TEST_F(PasteAndDrop, ABrowsersDropFetchesThePictureOrSaysWhyNot) {
    test::PictureServer server(greenPng(7, 5));

    QMimeData withData;
    withData.setUrls({QUrl(server.address("/missing.png"))});
    withData.setData("image/png", greenPng(3, 3));
    ASSERT_TRUE(drop(withData));
    ASSERT_EQ(list().count(), 1);
    EXPECT_EQ(list().entries().at(0).width, 3) << "the data, not the address";

    QMimeData address;
    address.setUrls({QUrl(server.address("/green.png"))});
    ASSERT_TRUE(drop(address));
    ASSERT_EQ(list().count(), 2);
    EXPECT_EQ(QFileInfo(entryPath(1)).fileName(), "green.png");
    EXPECT_EQ(list().entries().at(1).width, 7);
    EXPECT_EQ(child<QAction>("undoAction")->text(), "&Undo Add Files");
    EXPECT_TRUE(prompts_.messages.empty());

    const struct {
        const char* path;
        const char* reason;
    } failures[] = {
        {"/missing.png", "404"},
        {"/page.html", "what it sent is no picture"},
        {"/huge.png", "larger"},
        {"/cut.png", "what it sent is cut short: the picture's data ends before its end"},
        {"/giant-header.png", "the server's answer has headers of more than 100 KB"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.path);
        prompts_.messages.clear();
        QMimeData mime;
        mime.setUrls({QUrl(server.address(failure.path))});
        ASSERT_TRUE(drop(mime));
        EXPECT_EQ(list().count(), 2);
        ASSERT_EQ(prompts_.messages.size(), 1u);
        const QString text = prompts_.messages[0].text;
        EXPECT_TRUE(text.startsWith("\"" + server.address(failure.path) + "\" cannot be fetched: "))
            << text.toStdString();
        EXPECT_TRUE(text.contains(failure.reason)) << text.toStdString();
        EXPECT_EQ(window_->pastedPictures().made().size(), 2) << "the dropped data and green.png";
    }
}

// A fetched picture takes the extension of what it holds, whatever its address says: its row's
// first in the format table, a HEIF file's by its major brand.
TEST_F(PasteAndDrop, AFetchedPictureIsNamedByWhatItHolds) {
    const QString source = test::solidPicture(folder_.file("source.png"), 6, 4);
    const struct {
        const char* made;
        const char* named;
    } cases[] = {{"a.jpeg", "green.jpg"},
                 {"a.tiff", "green.tif"},
                 {"a.gif", "green.gif"},
                 {"a.heic", "green.heic"},
                 {"a.avif", "green.avif"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.made);
        const QString made = folder_.file(c.made);
        if (made.endsWith(".heic") || made.endsWith(".avif")) {
            QProcess encoder;
            encoder.setProcessChannelMode(QProcess::MergedChannels);
            encoder.start("heif-enc", {"-q", "90", source, "-o", made});
            ASSERT_TRUE(encoder.waitForFinished(120000));
            ASSERT_EQ(encoder.exitCode(), 0) << encoder.readAll().toStdString();
        } else {
            test::runConverter({source, made});
        }
        QFile file(made);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        test::PictureServer server(file.readAll());
        QMimeData address;
        address.setUrls({QUrl(server.address("/green.png"))});
        const int before = list().count();
        ASSERT_TRUE(drop(address));
        ASSERT_EQ(list().count(), before + 1);
        EXPECT_EQ(QFileInfo(entryPath(before)).fileName(), c.named);
        EXPECT_EQ(list().entries().at(before).width, 6);
    }
    EXPECT_TRUE(prompts_.messages.empty());
}

// A server that sends nothing keeps the progress bar going until Cancel, which ends the fetch at
// once with nothing added, nothing said and nothing left.
TEST_F(PasteAndDrop, CancelEndsAFetchThatWaits) {
    test::PictureServer server(greenPng());
    window_->show();
    bool barShown = false;
    QTimer::singleShot(300, window_.get(), [&] {
        barShown = child<QWidget>("workProgress")->isVisible();
        window_->cancelWork();
    });
    QMimeData mime;
    mime.setUrls({QUrl(server.address("/slow.png"))});
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(drop(mime));
    EXPECT_LT(clock.elapsed(), 20000) << "the cancel did not end the fetch";
    EXPECT_TRUE(barShown);
    EXPECT_EQ(list().count(), 0);
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_TRUE(window_->pastedPictures().made().isEmpty());
    EXPECT_FALSE(child<QWidget>("workProgress")->isVisible());
}

} // namespace
} // namespace plexmont
