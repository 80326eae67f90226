/*
 * Drives the update notification as a user would and checks what it shows, where it stands and
 * which addresses it hands to the shell. shownWindow() builds a window and waits until it has
 * reached full size, because the mouse tests need settled positions. The shell is a recorder, so a
 * click leaves its address in shell_.urls. The close countdown is shared by all windows of the
 * process, so the tests that depend on it check or set it first.
 */
#include "builtinsettings.h"
#include "recordingshell.h"
#include "services/newversion/updatenotice.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace plexmont {
namespace {

const QString HomePage = QString::fromUtf8(builtin::HomePageUrl);

// A QPixmap needs the running application object, so the icon is made on demand and not as a
// constant like HomePage.
QIcon appIcon() {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

class UpdateNoticeTest : public testing::Test {
protected:
    // A notification that has finished growing into view.
    std::unique_ptr<UpdateNotice> shownWindow(const QString& downloadUrl = {},
                                              const QString& homePage = HomePage) {
        auto window =
            std::make_unique<UpdateNotice>(QStringLiteral("Plexmont"), QStringLiteral("2.2"),
                                           downloadUrl, homePage, appIcon(), shell_);
        const auto* panel = window->findChild<QFrame*>(QStringLiteral("frame"));
        // On failure the QTRY macros leave the surrounding function with a plain return, which
        // does not compile in a function that returns a value; the void lambda takes that return.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(
                window->size() == QSize(320, 68) && panel->pos() == QPoint(0, 0), 5000);
        }();
        return window;
    }

    static QWidget* part(UpdateNotice& window, const char* name) {
        auto* widget = window.findChild<QWidget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Delivered like a real mouse event: to the widget under the mouse and, when that one
    // ignores it, to its parents.
    static void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button,
                          Qt::MouseButtons buttons, QPoint screenPos) {
        // The local position is worked out anew for each event, since the window may have moved
        // under the mouse in the meantime.
        QMouseEvent event(type, widget->mapFromGlobal(QPointF(screenPos)), QPointF(screenPos),
                          button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    test::RecordingShell shell_;
};

// Runs first so that it sees the count the program starts with; ctest also runs every case in a
// process of its own.
TEST_F(UpdateNoticeTest, CountdownOfElevenSecondsCarriesOverToALaterWindow) {
    // The ticks below are counted from 11: four leave 7 for the second window, six more leave 1
    // with the window still open, and the seventh closes it.
    ASSERT_EQ(UpdateNotice::closeCountdown(), 11);
    {
        auto first = shownWindow();
        for (int tick = 0; tick < 4; ++tick) {
            first->countDownToClose();
        }
        EXPECT_TRUE(first->isVisible());
    }
    auto second = shownWindow();
    EXPECT_EQ(UpdateNotice::closeCountdown(), 7) << "a new window must not restart the countdown";
    for (int tick = 0; tick < 6; ++tick) {
        second->countDownToClose();
    }
    EXPECT_TRUE(second->isVisible());
    second->countDownToClose();
    QTRY_VERIFY_WITH_TIMEOUT(!second->isVisible(), 5000);
    EXPECT_FALSE(second->findChild<QTimer*>(QStringLiteral("closeTimer"))->isActive());
    EXPECT_TRUE(shell_.urls.isEmpty());
}

TEST_F(UpdateNoticeTest, OpensHiddenThenGrowsIntoTheTopRightOfThePrimaryScreen) {
    UpdateNotice window(QStringLiteral("Plexmont"), QStringLiteral("2.2"), {}, HomePage, appIcon(),
                        shell_);
    // The test never calls show(): the window appears by itself once the waits below run the event
    // loop.
    EXPECT_FALSE(window.isVisible());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Qt::Tool is made of several type bits, so the whole type is masked out and compared instead
    // of testing one flag.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool) << "no task bar entry";

    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Five pixels in from the top and right edges: an area 1920 wide at 0,0 gives x 1595 and y 5.
    // The sum of x and width is used because QRect::right() is one pixel less.
    const QRect expected(area.x() + area.width() - 320 - 5, area.y() + 5, 320, 68);
    QTRY_COMPARE_WITH_TIMEOUT(window.geometry(), expected, 5000);
    EXPECT_EQ(window.findChild<QFrame*>(QStringLiteral("frame"))->pos(), QPoint(0, 0));
}

TEST_F(UpdateNoticeTest, ShowsHeadingAndLinkWithProductAndVersion) {
    auto window = shownWindow();
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("heading"))->text(),
              QStringLiteral("UPDATE AVAILABLE"));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("link"))->text(),
              QStringLiteral("Click to download Plexmont 2.2"));
    EXPECT_FALSE(window->findChild<QLabel*>(QStringLiteral("icon"))->pixmap().isNull());
}

TEST_F(UpdateNoticeTest, LinkOpensOnlyWebAddressesAndClosesTheWindow) {
    struct Case {
        QString download, homePage, opened;
    };
    // An empty download address falls back to the home page, but a refused one does not: nothing
    // opens then. Scheme and host come out in lower case while the path keeps its case, as the
    // third case shows.
    const Case cases[] = {
        {"https://dl.example/plexmont-2.2.tar.gz", HomePage,
         "https://dl.example/plexmont-2.2.tar.gz"},
        {"http://dl.example/get?v=2.2&os=linux", HomePage, "http://dl.example/get?v=2.2&os=linux"},
        {"HTTPS://DL.EXAMPLE/P", HomePage, "https://dl.example/P"},
        {"", HomePage, HomePage},
        {"file:///etc/passwd", HomePage, ""},
        {"javascript:alert(1)", HomePage, ""},
        {"/usr/bin/xterm", HomePage, ""},
        {"ftp://dl.example/p", HomePage, ""},
        {"httpx://dl.example/p", HomePage, ""},
        {"", "file:///home", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.download.toStdString() + " / " + c.homePage.toStdString());
        shell_.urls.clear();
        auto window = shownWindow(c.download, c.homePage);
        EXPECT_EQ(window->linkTarget().has_value(), !c.opened.isEmpty());

        QTest::mouseClick(part(*window, "link"), Qt::LeftButton);

        // Comparing the whole list also catches an address opened twice. The window closes whether
        // or not anything was opened.
        EXPECT_EQ(shell_.urls, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(UpdateNoticeTest, CloseButtonHidesTheWindowWhileTheCountdownRunsOn) {
    auto window = shownWindow(QStringLiteral("https://dl.example/p"));
    // Earlier windows may have left another count behind, so it is set here; two ticks then reach
    // 0.
    UpdateNotice::setCloseCountdown(2);

    QTest::mouseClick(part(*window, "closeButton"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(shell_.urls.isEmpty());

    auto* timerClose = window->findChild<QTimer*>(QStringLiteral("closeTimer"));
    EXPECT_TRUE(timerClose->isActive());
    window->countDownToClose();
    window->countDownToClose();
    // Reaching 0 stops the timer without showing or resizing the window, which is already hidden.
    EXPECT_FALSE(timerClose->isActive());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->geometry().size(), QSize(320, 68));
}

TEST_F(UpdateNoticeTest, LinkTakesTheHighlightColorWhileTheMouseIsOverIt) {
    auto window = shownWindow();
    auto* link = window->findChild<QLabel*>(QStringLiteral("link"));
    const QColor highlight = window->palette().color(QPalette::Highlight);
    const QColor text = window->palette().color(QPalette::WindowText);
    // With equal colours the waits below would succeed without any change.
    ASSERT_NE(highlight, text);

    QCursor::setPos(link->mapToGlobal(link->rect().center()));
    QTRY_COMPARE_WITH_TIMEOUT(link->palette().color(QPalette::WindowText), highlight, 5000);
    QCursor::setPos(window->geometry().bottomLeft() + QPoint(-20, 20));
    QTRY_COMPARE_WITH_TIMEOUT(link->palette().color(QPalette::WindowText), text, 5000);
}

TEST_F(UpdateNoticeTest, DragsOnlyFromThePassiveParts) {
    struct Case {
        const char* part;
        QPoint at; // null: the part's centre
        Qt::MouseButton button;
        bool moves;
    };
    const Case cases[] = {
        {"icon", {}, Qt::LeftButton, true},
        {"heading", {}, Qt::LeftButton, true},
        {"frame", {65, 30}, Qt::LeftButton, true},        // between the icon and the texts
        {"closePanel", {11, 44}, Qt::MiddleButton, true}, // the strip under the close button
        {"icon", {}, Qt::RightButton, false},
        {"link", {}, Qt::LeftButton, false},
        {"textPanel", {115, 20}, Qt::LeftButton, false}, // between the heading and the link
        {"closeButton", {}, Qt::LeftButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part) + (c.button == Qt::RightButton ? " right" : ""));
        auto window = shownWindow();
        QWidget* widget = part(*window, c.part);
        const QPoint at = c.at.isNull() ? widget->rect().center() : c.at;
        // Makes sure the point hits the named part and not a child or neighbour lying over it, as
        // the events are sent to that widget directly.
        ASSERT_EQ(window->childAt(widget->mapTo(window.get(), at)), widget);
        const QPoint start = window->pos();
        const QPoint step(-30, 40);

        // The mouse goes down on the part and moves across the screen, whatever the window does.
        const QPoint down = widget->mapToGlobal(at);
        sendMouse(widget, QEvent::MouseButtonPress, c.button, c.button, down);
        // A move names no button as its cause; the held one appears only in the buttons state.
        sendMouse(widget, QEvent::MouseMove, Qt::NoButton, c.button, down + step);
        // The second move tells following from adding up: a window that added the whole distance
        // from the press each time would end three steps away instead of two.
        sendMouse(widget, QEvent::MouseMove, Qt::NoButton, c.button, down + 2 * step);
        sendMouse(widget, QEvent::MouseButtonRelease, c.button, Qt::NoButton, down + 2 * step);

        EXPECT_EQ(window->pos(), c.moves ? start + 2 * step : start);
        // The button released away from the press leaves both the link and the close button
        // untouched.
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(shell_.urls.isEmpty());
    }
}

} // namespace
} // namespace plexmont
