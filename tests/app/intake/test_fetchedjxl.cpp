// JPEG XL pictures dropped on the main window as web addresses, fetched from a loopback server:
// listed at the size their header declares, upright, or refused by the ceiling and by what their
// bytes can hold before they join the list.
#include "app/imagelist/imagelistmodel.h"
#include "app/intake/pastedpictures.h"
#include "app/window/mainwindow.h"
#include "craftedjxl.h"
#include "namedchild.h"
#include "pictureserver.h"
#include "recordingshell.h"
#include "recordingwindow.h"
#include "windowparts.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

class FetchedJxl : public testing::Test {
protected:
    FetchedJxl() : window_(std::make_unique<MainWindow>(test::windowParts(prompts_, shell_))) {}
    ~FetchedJxl() override {
        const QStringList made = window_->pastedPictures().made();
        window_.reset();
        for (const QString& path : made) {
            QFile::remove(path);
        }
    }

    // A browser's drop of the address of a picture the server sends as these bytes.
    void dropAddressOf(const QByteArray& bytes) {
        test::PictureServer server(bytes);
        QMimeData mime;
        mime.setUrls({QUrl(server.address("/picture/green.png"))});
        QWidget* target = test::namedChild<QAbstractScrollArea>(*window_, "imageList")->viewport();
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        QCoreApplication::processEvents();
    }

    const ImageListModel& list() { return window_->imageList(); }

    test::RecordingPrompts prompts_;
    test::RecordingShell shell_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(FetchedJxl, ListedAtItsUprightSize) {
    dropAddressOf(test::encodedJxl(64, 48, {"-e", "1"}));
    // Stored 30 x 20, turned a quarter by its orientation.
    dropAddressOf(test::jxlCodestreamStart({.width = 30, .height = 20, .orientation = 6}));
    EXPECT_TRUE(prompts_.messages.empty());
    ASSERT_EQ(list().count(), 2);
    EXPECT_EQ(list().entries().at(0).width, 64);
    EXPECT_EQ(list().entries().at(0).height, 48);
    EXPECT_TRUE(list().entries().at(0).path.endsWith(".jxl"));
    EXPECT_EQ(list().entries().at(1).width, 20);
    EXPECT_EQ(list().entries().at(1).height, 30);
}

TEST_F(FetchedJxl, RefusedOverTheCeilingOrItsBytes) {
    const struct {
        test::JxlFields fields;
        const char* reason;
    } cases[] = {
        // A gigapixel its 35 bytes could hold, were it not over the ceiling of 500 megapixels.
        {{.width = 40'000, .height = 25'000}, "larger than the largest picture allowed"},
        {{.width = 1'000'000, .height = 1'000'000}, "more pixels than its bytes can hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        prompts_.messages.clear();
        dropAddressOf(test::jxlCodestreamStart(c.fields));
        EXPECT_EQ(list().count(), 0);
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_TRUE(prompts_.messages[0].text.contains(c.reason))
            << prompts_.messages[0].text.toStdString();
        EXPECT_TRUE(window_->pastedPictures().made().isEmpty());
    }
}

} // namespace
} // namespace plexmont
