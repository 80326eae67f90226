#include "services/windowlook.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

// The primary screen at the origin and a second one to its left, lower down, so that a
// placement measured from 0,0 or from the wrong screen shows.
const QRect PrimaryArea(0, 0, 1024, 768);
const QRect LeftArea(-1280, 96, 1280, 1024);

const QScreen* screenWithArea(const QRect& area) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry() == area) {
            return screen;
        }
    }
    return nullptr;
}

TEST(CentreOnScreenTest, PutsTheWindowInTheMiddleOfTheGivenScreen) {
    struct Case {
        QRect area;
        QSize size;
    };
    const Case cases[] = {
        {PrimaryArea, {649, 444}},
        {PrimaryArea, {320, 75}},
        {LeftArea, {446, 374}},
        {LeftArea, {525, 326}},
        {LeftArea, {321, 75}},
        // Too large for the screen: it overhangs on all sides alike rather than being pushed in.
        {LeftArea, {1400, 1100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << 'x' << c.size.height() << " at "
                                        << c.area.x() << ',' << c.area.y());
        const QScreen* screen = screenWithArea(c.area);
        ASSERT_NE(screen, nullptr) << "the offscreen platform did not take the screen layout";
        QWidget window;
        window.resize(c.size);
        centreOnScreen(window, screen);
        // Within a pixel: odd sizes cannot be split evenly, and QRect::center() rounds toward
        // zero, which left of the origin is a pixel to the right.
        const QPointF middle =
            QPointF(c.area.topLeft()) +
            QPointF(c.area.width() - c.size.width(), c.area.height() - c.size.height()) / 2.0;
        EXPECT_LE(std::abs(window.pos().x() - middle.x()), 1.0) << window.pos().x();
        EXPECT_LE(std::abs(window.pos().y() - middle.y()), 1.0) << window.pos().y();
        // Showing the window must not move it: its frame goes where it was put.
        const QPoint placed = window.pos();
        window.show();
        EXPECT_EQ(window.frameGeometry().topLeft(), placed);
    }
}

TEST(CentreOnScreenTest, WithoutAScreenTheWindowStays) {
    QWidget window;
    window.resize(300, 200);
    window.move(17, 23);
    centreOnScreen(window, nullptr);
    EXPECT_EQ(window.pos(), QPoint(17, 23));
}

TEST(WindowFontTest, WeightComesFromTheParentUnlessFixed) {
    QWidget parent;
    QFont parentFont = parent.font();
    parentFont.setWeight(QFont::DemiBold);
    parent.setFont(parentFont);

    struct Case {
        QFont font;
        QFont::Weight weight;
    };
    const Case cases[] = {
        {windowFont(13), QFont::DemiBold},
        {windowFont(13, false), QFont::Normal},
        {windowFont(13, true), QFont::Bold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "weight " << c.weight);
        QWidget child(&parent);
        child.setFont(c.font);
        EXPECT_EQ(child.font().family(), QStringLiteral("Tahoma"));
        EXPECT_EQ(child.font().pixelSize(), 13);
        EXPECT_EQ(child.font().weight(), c.weight);
    }
}

} // namespace
} // namespace plexmont

// Its own main: the offscreen platform is given a layout of two screens, one of them away from
// the origin, which the usual single screen at 0,0 cannot show.
int main(int argc, char** argv) {
    const QTemporaryDir folder;
    const QString configPath = folder.filePath(QStringLiteral("screens.json"));
    QFile config(configPath);
    if (!folder.isValid() || !config.open(QIODevice::WriteOnly)) {
        return 1;
    }
    config.write(R"({"screens": [
        {"name": "primary", "x": 0, "y": 0, "width": 1024, "height": 768},
        {"name": "left", "x": -1280, "y": 96, "width": 1280, "height": 1024}
    ]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configPath.toUtf8());
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
