/*
 * Tests the letter animation as plain arithmetic first and then the about box as a live widget.
 * The animation half feeds FallingLetters scripted random numbers and records the cells it paints,
 * so rows, speeds and colors can be compared exactly without a window. The box half builds an
 * AboutBox for a test against a recording shell and recording prompts, finds its child widgets by
 * object name and sends mouse events straight to them. Nothing leaves the process that way: an
 * opened page, an opened file or a message is an entry in a list. The box frees itself when
 * closed, so the fixture holds it through a QPointer.
 */
#include "builtinsettings.h"
#include "recordingshell.h"
#include "recordingwindow.h"
#include "services/about/aboutbox.h"
#include "services/about/fallingletters.h"
#include "testpaths.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace plexmont {
namespace {

// ---- The falling letters, without painting ----

// Hands out the given numbers in turn, then zeros; each is checked against its bound.
class ScriptedRandom {
public:
    explicit ScriptedRandom(std::deque<std::int32_t> values = {}) : values_(std::move(values)) {}

    // The returned function keeps a pointer to this object, so the ScriptedRandom has to outlive
    // the FallingLetters that draws from it. Declaring it first, as the tests do, gives that
    // order, because locals are destroyed in reverse.
    FallingLetters::Random source() {
        return [this](std::int32_t bound) {
            // Recorded before the empty check, so bounds also lists the draws that are answered
            // with the default zero.
            bounds.push_back(bound);
            if (values_.empty()) {
                return 0;
            }
            const std::int32_t value = values_.front();
            values_.pop_front();
            // A script out of step with the draws shows up here: a 77 meant for a brightness fails
            // when it lands on the speed draw, whose bound is 3. The value is still returned, so
            // the test runs on.
            EXPECT_LT(value, bound);
            return value;
        };
    }
    // Appends behind numbers not yet used, so leftovers from an earlier step are handed out first.
    void push(std::initializer_list<std::int32_t> values) { values_.insert(values_.end(), values); }

    // Nothing clears this list, so the draws made by start() stand at its front.
    std::vector<std::int32_t> bounds;

private:
    std::deque<std::int32_t> values_;
};

struct Cell {
    std::int32_t column;
    std::int32_t row;
    char letter; // 0 for an erased cell
    LetterColor color;
};

// Keeps the calls in painting order, which lets the tests pick a cell by index: eraser, trail and
// head of the first drop, then those of the next.
class RecordingCanvas : public LetterCanvas {
public:
    void eraseCell(std::int32_t column, std::int32_t row) override {
        cells.push_back({column, row, 0, {}});
    }
    void drawLetter(std::int32_t column, std::int32_t row, char letter,
                    LetterColor color) override {
        cells.push_back({column, row, letter, color});
    }
    std::vector<Cell> cells;
};

TEST(FallingLettersTest, TwoDropsInEveryColumnOfTheGrid) {
    ScriptedRandom random;
    FallingLetters matrix("tarnwick", random.source());
    // 452 x 397 outer pixels: 56 columns of 8 and 33 rows of 12.
    matrix.start(452, 397);
    // Cells that fit only in part are cut off: 452 / 8 = 56.5 gives 56 and 397 / 12 = 33.08 gives
    // 33. Two drops for each of 56 columns make the 112 below.
    EXPECT_EQ(matrix.matrixWidth(), 56);
    EXPECT_EQ(matrix.matrixHeight(), 33);
    ASSERT_EQ(matrix.dropCount(), 112u);
    std::vector<int> perColumn(56, 0);
    for (std::size_t i = 0; i < matrix.dropCount(); ++i) {
        // Drops are dealt round the columns, not two at a time: drop 55 is in the last column and
        // drop 56 is back in column 0.
        EXPECT_EQ(matrix.drop(i).column, static_cast<std::int32_t>(i % 56));
        ++perColumn.at(static_cast<std::size_t>(matrix.drop(i).column));
    }
    EXPECT_EQ(perColumn, std::vector<int>(56, 2));
    // Row, speed and brightness are drawn for each drop in that order and from those ranges.
    EXPECT_EQ(std::vector<std::int32_t>(random.bounds.begin(), random.bounds.begin() + 3),
              (std::vector<std::int32_t>{33, 3, 100}));
}

TEST(FallingLettersTest, NoMoreThanFiveThousandDropsHoweverWide) {
    FallingLetters matrix("tarnwick");
    // 3000 columns would ask for 6000 drops, so the limit cuts in during the second round.
    matrix.start(8 * 3000, 120);
    EXPECT_EQ(matrix.matrixWidth(), 3000);
    EXPECT_EQ(matrix.dropCount(), FallingLetters::MaxDrops);
    matrix.addDrop();
    EXPECT_EQ(matrix.dropCount(), FallingLetters::MaxDrops);
    // The last drop lands in column 4999 - 3000 = 1999, so the columns from 2000 on have one drop
    // instead of two.
    EXPECT_EQ(matrix.drop(4999).column, 1999);

    matrix.start(8 * 2500, 120); // exactly the limit
    // Starting again on the same object replaces the old drops: 2500 * 2 = 5000, with nothing
    // added to what was there.
    EXPECT_EQ(matrix.dropCount(), 5000u);
    matrix.start(7, 11); // narrower than one cell: no grid, no drops, and no division by zero
    EXPECT_EQ(matrix.matrixWidth(), 0);
    EXPECT_EQ(matrix.dropCount(), 0u);
    RecordingCanvas canvas;
    // A tick without a grid has to come back without painting, even though the eraser and the
    // letters have no cell to go to.
    matrix.tick(canvas);
    EXPECT_TRUE(canvas.cells.empty());
}

TEST(FallingLettersTest, SpeedThreeDropMovesOnSteps0And3And6AndIsDrawnOnEveryStep) {
    ScriptedRandom random;
    FallingLetters matrix("tarnwick", random.source());
    matrix.start(8, 120); // one column, ten rows, two drops
    ASSERT_EQ(matrix.dropCount(), 2u);
    // The values are column, row, speed and brightness, written over what start() drew. The two
    // drops differ only in speed, so any difference between their rows comes from it.
    matrix.drop(0) = {0, 1, 3, 99};
    matrix.drop(1) = {0, 1, 1, 99};

    std::vector<std::int32_t> slowRows;
    std::vector<std::int32_t> fastRows;
    for (int step = 0; step < 7; ++step) {
        // A fresh canvas for each step keeps the cell indexes below counting from 0.
        RecordingCanvas canvas;
        random.push({step % 8, (step + 3) % 8}); // the letter of each drop
        matrix.tick(canvas);
        // Read after the tick, so the lists hold the row a drop has moved to, not the one it was
        // painted in.
        slowRows.push_back(matrix.drop(0).row);
        fastRows.push_back(matrix.drop(1).row);
        // Eraser, trail and head for each drop, every step, with the letter just chosen.
        ASSERT_EQ(canvas.cells.size(), 6u);
        // Index 2 is the head of the first drop and index 5 that of the second. The random number
        // is the position in the word: at step 5 the second drop gets (5 + 3) % 8 = 0, the "t".
        EXPECT_EQ(canvas.cells[2].letter, "tarnwick"[step % 8]);
        EXPECT_EQ(canvas.cells[5].letter, "tarnwick"[(step + 3) % 8]);
    }
    // From row 1 the slow drop moves when the step number divides by 3: to 2 at step 0, to 3 at
    // step 3 and to 4 at step 6. The fast one moves at all seven steps.
    EXPECT_EQ(slowRows, (std::vector<std::int32_t>{2, 2, 2, 3, 3, 3, 4}));
    EXPECT_EQ(fastRows, (std::vector<std::int32_t>{2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(matrix.frameCount(), 7);
}

TEST(FallingLettersTest, DropPassingTheBottomRestartsAtTheTopWithNewSpeedAndBrightness) {
    ScriptedRandom random;
    FallingLetters matrix("tarnwick", random.source());
    matrix.start(8, 120); // matrixHeight 10: the head may reach row 11
    // The drops stand on either side of the limit: 10 + 1 = 11 is still allowed, 11 + 1 = 12 is
    // past it, so only the second one restarts and draws the two extra numbers.
    matrix.drop(0) = {0, 10, 1, 40};
    matrix.drop(1) = {0, 11, 1, 40};
    // letter, then (for the restarting drop) speed index 2 and brightness 77
    random.push({0, 0, 2, 77});
    RecordingCanvas canvas;
    matrix.tick(canvas);
    EXPECT_EQ(matrix.drop(0).row, 11);
    EXPECT_EQ(matrix.drop(0).speed, 1);
    EXPECT_EQ(matrix.drop(1).row, 0);
    // The pushed 2 is an index, not the speed itself, and gives speed 3.
    EXPECT_EQ(matrix.drop(1).speed, 3);
    EXPECT_EQ(matrix.drop(1).brightness, 77);
    EXPECT_EQ(matrix.drop(1).column, 0);

    // At row 0 there is no trail cell above the head; the eraser works in the bottom rows.
    RecordingCanvas next;
    // The script is used up, so the draws are zeros now. A tick paints a drop where it stands and
    // moves it afterwards, so drop 0 still paints three cells from row 11, and drop 1 paints two
    // from row 0.
    matrix.tick(next);
    ASSERT_EQ(next.cells.size(), 3u + 2u);
    EXPECT_EQ(next.cells[3].letter, 0);
    EXPECT_EQ(next.cells[3].row, FallingLetters::eraserRow(0, 10));
    EXPECT_EQ(next.cells[4].row, 0);
}

TEST(FallingLettersTest, EraserFollowsFortyRowsBehindTheHead) {
    struct Case {
        std::int32_t row, matrixHeight, erased;
    } cases[] = {
        {50, 60, 10}, {40, 60, 0}, {39, 60, 60}, {0, 30, 22}, {5, 30, 27}, {0, 10, 4}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        // The expected rows are row - 40, wrapped into 0 to matrixHeight by adding matrixHeight +
        // 1 as often as needed: 39 of 60 gives -1 + 61 = 60, and 0 of 30 gives -40 + 2 * 31 = 22.
        // With height 0 only row 0 is left.
        EXPECT_EQ(FallingLetters::eraserRow(c.row, c.matrixHeight), c.erased)
            << "row " << c.row << " of " << c.matrixHeight;
    }

    ScriptedRandom random;
    FallingLetters matrix("tarnwick", random.source());
    matrix.start(8, 12 * 60);
    matrix.drop(0) = {0, 50, 2, 99};
    matrix.drop(1) = {0, 50, 2, 0};
    RecordingCanvas canvas;
    // Step 0 moves both drops, yet the cells checked below belong to row 50: painting comes before
    // moving.
    matrix.tick(canvas);
    ASSERT_EQ(canvas.cells.size(), 6u);
    EXPECT_EQ(canvas.cells[0].row, 10);
    EXPECT_EQ(canvas.cells[0].letter, 0);
    EXPECT_EQ(canvas.cells[1].row, 49);
    EXPECT_EQ(canvas.cells[1].color, (LetterColor{49, 84, 32}));
    EXPECT_EQ(canvas.cells[2].row, 50);
    EXPECT_EQ(canvas.cells[2].color, (LetterColor{148, 252, 98}));
    // Brightness 0 draws black letters: an invisible drop.
    EXPECT_EQ(canvas.cells[5].color, (LetterColor{0, 0, 0}));
}

TEST(FallingLettersTest, ColorsOfHeadAndTrail) {
    struct Case {
        std::int32_t brightness;
        LetterColor head, trail;
    } cases[] = {
        {99, {148, 252, 98}, {49, 84, 32}},
        {50, {74, 127, 49}, {24, 42, 16}},
        {1, {1, 2, 0}, {0, 0, 0}},
        {0, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The expected heads fit the full color {148, 252, 98} times brightness / 99 with the
        // fraction cut: at 50 the red is 148 * 50 / 99 = 74. The trail is a third of the head, cut
        // again: 74 / 3 = 24. At brightness 1 that leaves nothing, so the trail is already black.
        EXPECT_EQ(FallingLetters::headColor(c.brightness), c.head) << c.brightness;
        EXPECT_EQ(FallingLetters::trailColor(c.brightness), c.trail) << c.brightness;
    }
}

// ---- The about box ----

class AboutBoxTest : public testing::Test {
protected:
    // The program folder is the fixture's temporary folder, where no license.txt has been put; the
    // missing-license test depends on that.
    void SetUp() override { box_ = makeBox(folder_.path()); }
    // If the box has already freed itself, the pointer is null and the delete does nothing. The
    // box has to go here, before the members it was given, shell_ and prompts_, are destroyed.
    void TearDown() override { delete box_.data(); }

    // The box has no parent, so it lives until it is closed or the caller deletes it.
    AboutBox* makeBox(const QString& programFolder) {
        return new AboutBox(QStringLiteral("Plexmont"), QStringLiteral("2.1"), programFolder,
                            shell_, prompts_);
    }

    // ASSERT cannot be used in a function that returns a value, so a missing child is reported by
    // name here and the null goes on to the caller.
    template <typename T> T* part(const char* name) {
        auto* widget = box_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // A failed ASSERT in here ends only this helper; the calling test carries on.
    void showBox() {
        box_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box_.data(), 5000));
    }

    // Delivered like a real mouse event, to the widget and, when it ignores it, to its parents.
    static void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button,
                          QPoint screenPos) {
        // Qt reports in buttons() what is held after the event, so a release of the single button
        // leaves none.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        // The local position is worked out anew for each event, because a drag moves the widget
        // under a fixed screen position.
        QMouseEvent event(type, widget->mapFromGlobal(QPointF(screenPos)), QPointF(screenPos),
                          button, buttons, Qt::NoModifier);
        // sendEvent delivers before it returns, so tests can check the result on the next line.
        QApplication::sendEvent(widget, &event);
    }

    static void doubleClick(QWidget* widget) {
        sendMouse(widget, QEvent::MouseButtonDblClick, Qt::LeftButton,
                  widget->mapToGlobal(QPoint(5, 5)));
        sendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton,
                  widget->mapToGlobal(QPoint(5, 5)));
    }

    test::TempFolder folder_;
    test::RecordingShell shell_;
    test::RecordingPrompts prompts_;
    QPointer<AboutBox> box_;
};

TEST_F(AboutBoxTest, ShowsCaptionNameVersionAndTexts) {
    EXPECT_EQ(box_->windowTitle(), QStringLiteral("About Plexmont"));
    EXPECT_EQ(part<QLabel>("versionLabel")->text(), QStringLiteral("Plexmont 2.1"));
    EXPECT_EQ(part<QPushButton>("okButton")->text(), QStringLiteral("OK"));
    EXPECT_EQ(part<QPushButton>("moreButton")->text(), QStringLiteral("Info"));
    QStringList items;
    for (const QAction* action : part<QMenu>("moreMenu")->actions()) {
        items << action->text();
    }
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("Acknowledgements..."),
                           QStringLiteral("How to uninstall..."), QStringLiteral("License...")}));
    const QString homePage = QString::fromUtf8(builtin::HomePageUrl);
    EXPECT_EQ(part<QLabel>("homePageLink")->text(), QUrl(homePage).host());
    EXPECT_EQ(part<QLabel>("homePageLink")->toolTip(), homePage);
    EXPECT_EQ(box_->size(), QSize(446, 374));
    EXPECT_EQ(part<QFrame>("cardPanel")->geometry(), QRect(48, 42, 350, 291));
    // The hidden panel lies wholly behind the card's area: 61 to 385 within 48 to 398 across, and
    // 77 to 297 within 42 to 333 down. Moving either one could let it show beside the card.
    EXPECT_EQ(part<QFrame>("hiddenPanel")->geometry(), QRect(61, 77, 324, 220));
    EXPECT_FALSE(part<QFrame>("hiddenPanel")->isVisible());
    EXPECT_TRUE(box_->testAttribute(Qt::WA_DeleteOnClose));
    // The pictures are rendered from the program's own drawings, not left empty.
    EXPECT_FALSE(part<QLabel>("logo")->pixmap().isNull());
    EXPECT_FALSE(part<QLabel>("hiddenPicture")->pixmap().isNull());
    EXPECT_FALSE(part<QPushButton>("moreButton")->icon().isNull());
}

TEST_F(AboutBoxTest, AnimationRunsOnTheGridOfTheOuterSize) {
    const auto* timer = part<QTimer>("animationTimer");
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 50);
    // Read before the box is shown, because the window system may add a frame then, and the outer
    // size would no longer be the one the grid was counted from.
    const QSize outer = box_->frameGeometry().size();
    EXPECT_EQ(box_->matrix().matrixWidth(), outer.width() / 8);
    EXPECT_EQ(box_->matrix().matrixHeight(), outer.height() / 12);
    EXPECT_EQ(box_->matrix().dropCount(), 2u * static_cast<std::size_t>(outer.width() / 8));
    showBox();
    QTRY_VERIFY_WITH_TIMEOUT(box_->matrix().frameCount() >= 3, 5000);
}

TEST_F(AboutBoxTest, MissingLicenseShowsFileNotFoundAndTheBoxStaysOpen) {
    showBox();
    QAction* license = nullptr;
    for (QAction* action : part<QMenu>("moreMenu")->actions()) {
        if (action->objectName() == QStringLiteral("licenseAction")) {
            license = action;
        }
    }
    ASSERT_NE(license, nullptr);
    license->trigger();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, QStringLiteral("File not found!"));
    EXPECT_EQ(prompts_.messages[0].title, QStringLiteral("License"));
    EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(shell_.opened.isEmpty());
    ASSERT_FALSE(box_.isNull());
    EXPECT_TRUE(box_->isVisible());
}

TEST_F(AboutBoxTest, ExistingLicenseIsOpenedThroughTheShell) {
    struct Case {
        const char* folderName;
        bool asLink;
        bool brokenLink;
    } cases[] = {
        {"plain", false, false},
        {"with blanks % and \"quotes\" \xc3\xbc\xc3\xa7", false, false},
        {"link", true, false},
        {"broken link", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folderName);
        const QString programFolder = folder_.file(QString::fromUtf8(c.folderName));
        ASSERT_TRUE(QDir().mkpath(programFolder));
        const QString license = QDir(programFolder).filePath(QStringLiteral("license.txt"));
        const QString target = QDir(programFolder).filePath(QStringLiteral("LICENSE"));
        // In the link cases the text goes into LICENSE and license.txt becomes a link to it;
        // removing the target afterwards leaves a link that leads nowhere, which has to count as a
        // missing file.
        QFile file(c.asLink ? target : license);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("licence text\n");
        file.close();
        if (c.asLink) {
            ASSERT_TRUE(QFile::link(target, license));
            if (c.brokenLink) {
                ASSERT_TRUE(QFile::remove(target));
            }
        }
        shell_.opened.clear();
        prompts_.messages.clear();
        // The added slash checks the joining of folder and name: the path expected below has a
        // single slash. For a link that path is the link itself, not its target.
        QPointer<AboutBox> other = makeBox(programFolder + QLatin1Char('/'));
        other->openLicense();
        if (c.brokenLink) {
            EXPECT_TRUE(shell_.opened.isEmpty());
            EXPECT_EQ(prompts_.messages.size(), 1u);
        } else {
            EXPECT_EQ(shell_.opened, QStringList{license});
            EXPECT_TRUE(prompts_.messages.empty());
        }
        delete other.data();
    }
}

TEST_F(AboutBoxTest, LinksOpenTheMakersPages) {
    showBox();
    auto* link = part<QLabel>("homePageLink");
    const QPoint inside = link->mapToGlobal(link->rect().center());
    sendMouse(link, QEvent::MouseButtonPress, Qt::LeftButton, inside);
    sendMouse(link, QEvent::MouseButtonRelease, Qt::LeftButton, inside);
    // Press and release together open the page once, not once each.
    EXPECT_EQ(shell_.urls, QStringList{QString::fromUtf8(builtin::HomePageUrl)});
    // A click on the link starts no drag.
    const QPoint before = box_->pos();
    sendMouse(link, QEvent::MouseButtonPress, Qt::LeftButton, inside);
    sendMouse(box_, QEvent::MouseMove, Qt::LeftButton, inside + QPoint(30, 30));
    EXPECT_EQ(box_->pos(), before);
    sendMouse(box_, QEvent::MouseButtonRelease, Qt::LeftButton, inside + QPoint(30, 30));

    shell_.urls.clear();
    for (QAction* action : part<QMenu>("moreMenu")->actions()) {
        if (action->objectName() != QStringLiteral("licenseAction")) {
            action->trigger();
        }
    }
    EXPECT_EQ(shell_.urls, (QStringList{QString::fromUtf8(builtin::CreditsPageUrl),
                                        QString::fromUtf8(builtin::UninstallPageUrl)}));
}

TEST_F(AboutBoxTest, SlideOutIgnoresDoubleClicksWhileItRunsAndComesBack) {
    showBox();
    auto* panel = part<QFrame>("cardPanel");
    auto* egg = part<QFrame>("hiddenPanel");
    auto* icon = part<QLabel>("icon");
    auto* cat = part<QLabel>("hiddenPicture");
    const auto* slide = part<QTimer>("slideTimer");
    EXPECT_EQ(slide->interval(), 5);

    doubleClick(icon);
    EXPECT_TRUE(egg->isVisible());
    EXPECT_TRUE(slide->isActive());
    // The card starts at x 48, so this waits until it has moved at least 10 pixels and the checks
    // below fall in the middle of the slide.
    QTRY_VERIFY_WITH_TIMEOUT(panel->x() >= 58, 5000);

    // While the panel slides, neither the cat nor the icon does anything.
    const int during = panel->x();
    doubleClick(cat);
    EXPECT_TRUE(egg->isVisible());
    // A double-click that took effect would put the card back at 48, which is less than the
    // position just read.
    EXPECT_GE(panel->x(), during);
    doubleClick(icon);
    EXPECT_GE(panel->x(), during);
    EXPECT_TRUE(slide->isActive());

    QTRY_VERIFY_WITH_TIMEOUT(!slide->isActive(), 10000);
    // The slide ends at the first position past the right edge: for a width of 446 that is
    // somewhere from 447 to 451.
    EXPECT_GT(panel->x(), box_->width());
    EXPECT_LE(panel->x(), box_->width() + 5);
    EXPECT_EQ(panel->y(), 42);

    doubleClick(cat);
    EXPECT_FALSE(egg->isVisible());
    EXPECT_EQ(panel->pos(), QPoint(48, 42));
}

TEST_F(AboutBoxTest, PassivePartsDragTheBoxWithAnyButtonButTheRight) {
    showBox();
    struct Case {
        const char* partName;
        Qt::MouseButton button;
        bool moves;
    } cases[] = {
        {"logo", Qt::LeftButton, true},      {"versionLabel", Qt::MiddleButton, true},
        {"cardPanel", Qt::LeftButton, true}, {"icon", Qt::RightButton, false},
        {"logo", Qt::RightButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partName);
        auto* widget = part<QWidget>(c.partName);
        const QPoint start = box_->pos();
        const QPoint grab = widget->mapToGlobal(QPoint(2, 2));
        sendMouse(widget, QEvent::MouseButtonPress, c.button, grab);
        sendMouse(widget, QEvent::MouseMove, c.button, grab + QPoint(30, 20));
        // Measured from the grab point, not from the last move: the box ends 40, 15 away from its
        // start, not 70, 35.
        sendMouse(widget, QEvent::MouseMove, c.button, grab + QPoint(40, 15));
        sendMouse(widget, QEvent::MouseButtonRelease, c.button, grab + QPoint(40, 15));
        EXPECT_EQ(box_->pos(), c.moves ? start + QPoint(40, 15) : start);
        // After the button is up, moving the mouse moves nothing.
        const QPoint after = box_->pos();
        sendMouse(widget, QEvent::MouseMove, Qt::NoButton, grab + QPoint(90, 90));
        EXPECT_EQ(box_->pos(), after);
    }
}

TEST_F(AboutBoxTest, SecondClickOnInfoWithinAMomentOfTheMenuClosingDoesNotReopenIt) {
    showBox();
    auto* menu = part<QMenu>("moreMenu");
    auto* info = part<QPushButton>("moreButton");
    int shown = 0;
    QPoint shownAt;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
        ++shown;
        // click() does not return while the menu is open, so the menu has to be closed from inside
        // its own event loop. The 0 ms timer fires once that loop runs, when the menu has its
        // position.
        QTimer::singleShot(0, menu, [&] {
            shownAt = menu->pos();
            menu->close();
        });
    });
    info->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownAt, info->mapToGlobal(QPoint(0, info->height())));
    info->click(); // the click that closed the menu
    EXPECT_EQ(shown, 1);
    info->click(); // the menu was forgotten: this one opens it again
    EXPECT_EQ(shown, 2);
}

TEST_F(AboutBoxTest, OkAndEscapeCloseAndFreeTheBox) {
    showBox();
    // The key goes to a child button, so this also checks that Escape gets from there to the box.
    // Closing frees the box later, from the event loop, hence the wait.
    QTest::keyClick(part<QPushButton>("moreButton"), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(box_.isNull(), 5000);

    // The first box is gone, so the second half needs a new one; storing it in box_ leaves it to
    // TearDown if the test stops early.
    box_ = makeBox(folder_.path());
    showBox();
    part<QPushButton>("okButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(box_.isNull(), 5000);
}

} // namespace
} // namespace plexmont
