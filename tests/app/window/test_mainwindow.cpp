/*
 * Drives a real main window through its child widgets, found by object name, and checks what a
 * user would see: status texts, the list and its selection, the preview, undo steps and remembered
 * settings. Tests on the fixture get a window of their own whose dialogs and shell calls go to
 * recording objects; a test queues answers before it triggers a command and reads the recorded
 * events afterwards. Tests that need a settings file, an update service or just a panel build
 * those themselves. Thumbnails, the preview and the update notice arrive later than the call that
 * causes them, so those tests poll with a time limit, and keyboard tests first make the window
 * active.
 */
#include "app/appidentity.h"
#include "app/imagelist/imagelistmodel.h"
#include "app/window/imagelistview.h"
#include "app/window/layoutpanel.h"
#include "app/window/mainwindow.h"
#include "app/window/pathelision.h"
#include "app/window/previewpane.h"
#include "app/window/rememberedchoices.h"
#include "app/window/thumbnaildelegate.h"
#include "checkservice.h"
#include "namedchild.h"
#include "recordingshell.h"
#include "recordingwindow.h"
#include "services/newversion/updatenotice.h"
#include "testpaths.h"
#include "testpictures.h"
#include "windowparts.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

// GoogleTest builds a new fixture for each test, so the list, the undo steps, the queued answers
// and the recorded events start empty every time.
class MainWindowTest : public testing::Test {
protected:
    // The window is built from prompts_ and shell_, so it has to be declared after them. Members
    // are also destroyed in reverse order, which ends the window while the objects it was given
    // still exist.
    MainWindowTest() : window_(test::windowParts(prompts_, shell_)) {}

    // Ends the test at once when the control is missing.
    template <typename T> T* child(const char* name) { return test::namedChild<T>(window_, name); }

    // Returns the path of the written picture, ready for addEntry. The name may contain folders;
    // the tests that use some create them with mkpath first.
    QString picture(const QString& name, int w, int h) {
        return test::solidPicture(folder_.file(name), w, h);
    }

    QString listState();
    void select(std::initializer_list<int> rows);
    void showActive();

    TempFolder folder_;
    test::RecordingPrompts prompts_;
    test::RecordingShell shell_;
    MainWindow window_;
};

TEST_F(MainWindowTest, StartsAsTheProgramIsBuilt) {
    EXPECT_EQ(window_.windowTitle(), "TARNWICK - Plexmont");
    EXPECT_EQ(window_.identity().shortVersion, "2.1");
    EXPECT_TRUE(child<QRadioButton>("verticalButton")->isChecked());
    // isHidden() asks whether the widget itself was hidden, so it gives a useful answer although
    // this window is never shown. isVisible() would be false for every child here.
    EXPECT_TRUE(child<QSpinBox>("perRowBox")->isHidden());
    EXPECT_EQ(child<QSpinBox>("perRowBox")->value(), 5);
    EXPECT_EQ(child<QSpinBox>("spaceBox")->value(), 0);
    EXPECT_TRUE(child<QAction>("blackAction")->isChecked());
    EXPECT_FALSE(child<QAction>("whiteAction")->isChecked());
    // Black is 0x010101 and not 0, just as white is 0xFEFEFE in the background test, so comparing
    // with a pure black would fail.
    EXPECT_EQ(window_.background().backColor(), 0x010101u);
    EXPECT_TRUE(child<QAction>("updateNotificationsAction")->isChecked());
    // The count text starts empty and not as "0 image": that wording appears once a command has
    // rewritten it.
    EXPECT_EQ(window_.statusText(0), "");
    EXPECT_EQ(window_.statusText(1), "");
    EXPECT_EQ(window_.imageList().count(), 0);
}

TEST_F(MainWindowTest, GridShowsItsPerRowFieldWithTheLastValue) {
    auto* grid = child<QSpinBox>("perRowBox");
    child<QRadioButton>("gridButton")->click();
    EXPECT_FALSE(grid->isHidden());
    // 7 differs from the starting value 5, so finding it again after the detour through the
    // horizontal layout proves that hiding the field does not reset it.
    grid->setValue(7);
    child<QRadioButton>("horizontalButton")->click();
    EXPECT_TRUE(grid->isHidden());
    child<QRadioButton>("gridButton")->click();
    EXPECT_FALSE(grid->isHidden());
    EXPECT_EQ(grid->value(), 7);
    child<QRadioButton>("verticalButton")->click();
    EXPECT_TRUE(grid->isHidden());
}

// Each button stands for its layout both ways: clicked, the panel reports the layout and a
// change; chosen from the settings, the button is checked without a change being reported.
TEST(LayoutPanelTest, EachButtonStandsForItsLayout) {
    LayoutPanel panel;
    int changes = 0;
    QObject::connect(&panel, &LayoutPanel::changed, [&changes] { ++changes; });
    EXPECT_EQ(panel.layout(), LayoutMode::Vertical);
    const struct {
        const char* button;
        LayoutMode mode;
    } cases[] = {{"gridButton", LayoutMode::Grid},
                 {"horizontalButton", LayoutMode::Horizontal},
                 {"verticalButton", LayoutMode::Vertical}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = test::namedChild<QRadioButton>(panel, c.button);
        const bool grid = c.mode == LayoutMode::Grid;
        // The panel is first moved to a different layout, so that choosing the tested one is a
        // real change. Without this the vertical case would pass on a panel that ignores the call,
        // because vertical is the starting layout.
        const LayoutMode another = grid ? LayoutMode::Vertical : LayoutMode::Grid;
        panel.chooseLayout(another);
        panel.chooseLayout(c.mode);
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(test::namedChild<QSpinBox>(panel, "perRowBox")->isHidden(), !grid);
        EXPECT_EQ(test::namedChild<QLabel>(panel, "perRowLabel")->isHidden(), !grid);
        // Two layouts were chosen by code and neither may be reported, or restoring the settings
        // would look like a change made by the user.
        EXPECT_EQ(changes, 0);

        panel.chooseLayout(another);
        button->click();
        EXPECT_EQ(panel.layout(), c.mode);
        EXPECT_EQ(test::namedChild<QSpinBox>(panel, "perRowBox")->isHidden(), !grid);
        // Exactly one: a click checks one radio button and unchecks another, and a panel that
        // reported both toggles would count 2.
        EXPECT_EQ(changes, 1);
        // Back to zero, because the next case again expects no report from its chooseLayout calls.
        changes = 0;
    }
}

TEST_F(MainWindowTest, TheSettingsPanelTogglesAndKeepsItsPlace) {
    window_.show();
    auto* settings = child<QToolButton>("settingsButton");
    auto* arrows = child<QWidget>("arrowRow");
    auto* panel = child<QWidget>("settingsPanel");
    auto* list = child<QWidget>("imageList");
    settings->click();
    // The first click hides the panel, which also shows that it is open when the window starts.
    EXPECT_TRUE(panel->isHidden());
    settings->click();
    EXPECT_FALSE(panel->isHidden());
    // Showing the panel again only schedules the new layout. The events have to run before
    // positions are measured, or the old geometry would be compared.
    QCoreApplication::processEvents();
    // The widgets may sit in different parents, so their tops are compared in the window's
    // coordinates.
    const auto top = [this](QWidget* w) { return w->mapTo(&window_, QPoint(0, 0)).y(); };
    EXPECT_LT(top(list), top(arrows));
    EXPECT_LT(top(arrows), top(panel));
    // The panel's lower edge may touch the status bar but not reach below its top.
    EXPECT_LE(top(panel) + panel->height(), top(window_.statusBar()));
}

TEST_F(MainWindowTest, CombineOnAnEmptyListOnlyBeeps) {
    child<QAction>("combineAction")->trigger();
    // The whole event list is compared, so a save dialog or a message box beside the beep would
    // fail the test as well.
    EXPECT_EQ(prompts_.events, QStringList{"beep"});
}

TEST_F(MainWindowTest, CombineWritesTheFileThroughTheSaveAnswer) {
    window_.addEntry(picture("one.png", 10, 6));
    window_.addEntry(picture("two.png", 4, 3));
    window_.updateCountText();
    EXPECT_EQ(window_.statusText(0), "2 images");
    child<QRadioButton>("horizontalButton")->click();
    child<QSpinBox>("spaceBox")->setValue(3);
    // The answer is queued before the click, because the save dialog is asked for and answered
    // while the click is being handled.
    prompts_.saveAnswers.push_back(folder_.file("joined.png"));
    child<QToolButton>("combineButton")->click();

    ASSERT_EQ(prompts_.messages.size(), 1u) << prompts_.events.join(", ").toStdString();
    EXPECT_EQ(prompts_.messages[0].title, "Success");
    EXPECT_EQ(prompts_.messages[0].text,
              "Process completed!\r\rFile Location: " + folder_.file("joined.png"));
    // Side by side without scaling: 10 + 3 + 4 = 17 wide with the gap of 3, and as high as the
    // taller picture, 6.
    EXPECT_EQ(QImage(folder_.file("joined.png")).size(), QSize(17, 6));
    EXPECT_EQ(window_.statusText(1), "");
    // PNG pictures in and a PNG out: the program reads and writes them itself.
    EXPECT_TRUE(window_.converterLog().text().isEmpty())
        << window_.converterLog().text().toStdString();

    // Brought to the largest height: the smaller picture to 6 pixels, 8 wide.
    child<QComboBox>("scaleBox")->setCurrentIndex(2);
    // The window is not shown, so isVisibleTo asks whether the box would appear if it were. The
    // height field belongs to the "Pixels" choice at index 3, not to this one.
    EXPECT_FALSE(child<QSpinBox>("scalePixelsBox")->isVisibleTo(&window_));
    prompts_.saveAnswers.push_back(folder_.file("scaled.png"));
    child<QToolButton>("combineButton")->click();
    // 4 x 3 brought to a height of 6 becomes 8 x 6, so the width is 10 + 3 + 8 = 21.
    EXPECT_EQ(QImage(folder_.file("scaled.png")).size(), QSize(21, 6));
    // To 12 pixels high, each.
    child<QComboBox>("scaleBox")->setCurrentIndex(3);
    child<QSpinBox>("scalePixelsBox")->setValue(12);
    EXPECT_TRUE(child<QSpinBox>("scalePixelsBox")->isVisibleTo(&window_));
    prompts_.saveAnswers.push_back(folder_.file("pixels.png"));
    child<QToolButton>("combineButton")->click();
    // 10 x 6 becomes 20 x 12 and 4 x 3 becomes 16 x 12. The gap is not scaled with the pictures
    // and stays 3, which gives 39 x 12.
    EXPECT_EQ(QImage(folder_.file("pixels.png")).size(), QSize(20 + 3 + 16, 12));
}

// A save that fails ends alike whichever writer failed: the "ERROR" box naming the output, then
// "Failed!", word for word as for a JPEG but for the name, never one box of the program's own.
TEST_F(MainWindowTest, EveryFormatsFailedSaveShowsTheSameBoxes) {
    window_.addEntry(picture("one.png", 10, 6));
    window_.addEntry(picture("two.png", 4, 3));
    QStringList jpegEvents;
    // "jpg" has to stay first: its events are the pattern the other formats are compared with.
    for (const QString extension : {"jpg", "gif", "tif", "bmp"}) {
        SCOPED_TRACE(extension.toStdString());
        // Cleared in each round, so that the two messages counted below belong to this save alone.
        prompts_.events.clear();
        prompts_.messages.clear();
        // The folder does not exist, so whichever writer handles the extension cannot create its
        // output.
        prompts_.saveAnswers.push_back(folder_.file("no such folder/joined." + extension));
        child<QToolButton>("combineButton")->click();
        ASSERT_EQ(prompts_.messages.size(), 2u) << prompts_.events.join(", ").toStdString();
        EXPECT_EQ(prompts_.messages[0].title, "ERROR");
        EXPECT_TRUE(
            prompts_.messages[0].text.contains(folder_.file("no such folder/joined." + extension)))
            << prompts_.messages[0].text.toStdString();
        EXPECT_EQ(prompts_.messages[1].title, "Failed!");
        EXPECT_EQ(prompts_.messages[1].text, "Completed with some errors!");
        QStringList events = prompts_.events;
        // The output's name is the one permitted difference. With "joined.gif" turned into
        // "joined.jpg" the remaining text must match the JPEG round exactly.
        events.replaceInStrings("joined." + extension, "joined.jpg");
        if (extension == "jpg") {
            jpegEvents = events;
        } else {
            EXPECT_EQ(events, jpegEvents);
        }
    }
    // No folder may have appeared: a failed save must not create the folder that was missing from
    // its path.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(MainWindowTest, F1TheHelpButtonAndTheMenuOpenTheSamePage) {
    window_.show();
    QApplication::setActiveWindow(&window_);
    // The F1 press below reaches its action as a window shortcut, and shortcuts work in the active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    child<QAction>("helpAction")->trigger();
    child<QToolButton>("helpButton")->click();
    QTest::keyClick(&window_, Qt::Key_F1);
    // One entry for each of the three ways, all with the same address.
    EXPECT_EQ(shell_.urls, QStringList(3, "http://www.tarnwick.example/help/plexmont/"));
    // The page name is the program name in lower case with hyphens for spaces: "Plex Mont Pro"
    // gives "plex-mont-pro".
    EXPECT_EQ(helpPageUrl("http://h/help/", "Plex Mont Pro"), "http://h/help/plex-mont-pro/");
}

TEST_F(MainWindowTest, TheBackgroundMenuKeepsOneCheckMark) {
    child<QAction>("whiteAction")->trigger();
    EXPECT_TRUE(child<QAction>("whiteAction")->isChecked());
    EXPECT_EQ(window_.background().backColor(), 0xFEFEFEu);
    child<QAction>("customAction")->trigger(); // cancelled
    // The colour dialog opens with the background in use, here the white chosen just before.
    EXPECT_EQ(prompts_.colorDialogPresets.back(), 0xFEFEFEu);
    // Triggering the custom action may move the check mark before the dialog has been answered.
    // After a cancel the mark has to be on the colour still in use.
    EXPECT_TRUE(child<QAction>("whiteAction")->isChecked());
    EXPECT_FALSE(child<QAction>("customAction")->isChecked());
    // Colours here keep red in the lowest byte, so 0x0000FF is pure red and not blue; the settings
    // test shows the same order with 0x336699 stored as #996633.
    prompts_.colorAnswers.push_back(0x0000FFu);
    child<QAction>("customAction")->trigger();
    EXPECT_TRUE(child<QAction>("customAction")->isChecked());
    EXPECT_EQ(window_.background().backColor(), 0x0000FFu);
}

TEST_F(MainWindowTest, ListCommandsReachTheListThroughTheWindow) {
    const QString a = picture("a.png", 3, 2);
    const QString b = folder_.file("missing.png");
    // The same path is added twice and stays two entries, with an unreadable one between them.
    for (const QString& path : {a, b, a}) {
        window_.addEntry(path);
    }
    EXPECT_EQ(window_.imageList().entries().at(1).width, 0) << "a missing file stays, 0 x 0";
    window_.imageList().setRowsSelected({0, 0}, true);
    child<QAction>("duplicate10Action")->trigger(); // Duplicate x10
    // One selected entry copied ten times: 3 + 10 = 13.
    EXPECT_EQ(window_.imageList().count(), 13);
    EXPECT_EQ(window_.statusText(0), "13 images");

    child<QAction>("openAction")->trigger();
    // The copies are not selected, so the selection is still the one original and a single path is
    // opened.
    EXPECT_EQ(shell_.opened, QStringList{a});
    child<QAction>("showInFileManagerAction")->trigger();
    EXPECT_EQ(shell_.shown, QStringList{a});

    // Shift+Delete removes the selected entries like Delete.
    window_.show();
    QWidget* list = child<QWidget>("imageList");
    list->setFocus();
    // For the same reason a single entry goes, and 13 becomes 12.
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(window_.imageList().count(), 12);
    EXPECT_EQ(window_.statusText(0), "12 images");
}

// The keys every list answers move the current row, and the selection follows it: Shift extends
// it, and Ctrl no longer leaves it behind, out of sight, for Delete to act on.
TEST_F(MainWindowTest, KeyboardMovesSelectTheRowTheyReach) {
    const QString a = picture("a.png", 3, 2);
    // Enough rows to let End, Home and the page keys travel a good way from where they start.
    for (int i = 0; i < 60; ++i) {
        window_.addEntry(a);
    }
    showActive();
    auto* view = child<QAbstractItemView>("imageList");
    view->setFocus();
    select({5});
    // select() leaves the current row alone, so it is set here too: the keys move from the current
    // row, not from the selection.
    view->setCurrentIndex(window_.imageList().index(5, 0));
    const auto selectedRows = [&] {
        QList<int> rows;
        // selectedRows() promises no order, hence the sort before the rows are compared with a
        // range.
        for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
            rows << index.row();
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const auto range = [](int first, int last) {
        QList<int> rows;
        for (int row = first; row <= last; ++row) {
            rows << row;
        }
        return rows;
    };
    // Each step starts where the one before it ended, so the order matters. Ctrl+Down goes from
    // row 0 to row 1 and makes it the anchor. Shift+End then selects 1 to 59, and Shift+Home,
    // still from anchor 1, gives 0 to 1 and not 0 to 59. The plain Home puts the current row back
    // to 0 before the page keys.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int first; // the selected rows, first to last; -1: the current row alone, which moved
        int last;
    } steps[] = {{Qt::Key_End, Qt::NoModifier, 59, 59},
                 {Qt::Key_Home, Qt::NoModifier, 0, 0},
                 {Qt::Key_End, Qt::ControlModifier, 59, 59},
                 {Qt::Key_Home, Qt::ControlModifier, 0, 0},
                 {Qt::Key_Down, Qt::ControlModifier, 1, 1},
                 {Qt::Key_End, Qt::ShiftModifier, 1, 59},
                 {Qt::Key_Home, Qt::ShiftModifier, 0, 1},
                 {Qt::Key_Home, Qt::NoModifier, 0, 0},
                 {Qt::Key_PageDown, Qt::NoModifier, -1, -1},
                 {Qt::Key_PageDown, Qt::ControlModifier, -1, -1},
                 {Qt::Key_PageUp, Qt::ControlModifier, -1, -1}};
    int before = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        QTest::keyClick(view, step.key, step.modifiers);
        const int current = view->currentIndex().row();
        if (step.first >= 0) {
            EXPECT_EQ(selectedRows(), range(step.first, step.last));
            // The current row is the end that moved: the last row after Shift+End, the first after
            // Shift+Home.
            EXPECT_TRUE(current == step.first || current == step.last) << current;
        } else {
            // How many rows a page holds depends on the view's height, so the test asks for a move
            // and not for a certain row.
            EXPECT_NE(current, before);
            EXPECT_EQ(selectedRows(), QList<int>{current});
        }
        before = current;
    }
    // The list's own flags follow what the view shows.
    EXPECT_EQ(window_.imageList().isSelected(before), true);
}

// Each row shows its picture small before the path once the workers have made it; a file that
// cannot be read shows the broken mark.
TEST_F(MainWindowTest, TheListShowsThumbnailsAndTheBrokenMark) {
    const QColor blue(30, 90, 220);
    QImage photo(900, 600, QImage::Format_RGB32);
    photo.fill(blue);
    // A space, an accented letter and a percent sign are in the name on purpose, since the path
    // has to reach the file unchanged.
    const QString jpeg = folder_.file("blue photo \u00e9 100%.jpg");
    ASSERT_TRUE(photo.save(jpeg, "JPG", 95));
    QFile broken(folder_.file("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The PNG signature is right but no valid data follows it, so the file looks like a picture
    // and still cannot be decoded.
    broken.write("\x89PNG\r\n\x1a\n damaged");
    broken.close();
    // Cut short: what came is shown, with the mark of a damaged picture.
    QFile whole(jpeg);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(folder_.file("cut.jpg"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Without its last 300 bytes the file keeps its header and most of its picture data, enough to
    // decode the upper part.
    cut.write(whole.readAll().chopped(300));
    cut.close();
    window_.addEntry(picture("green.png", 30, 30));
    window_.addEntry(jpeg);
    window_.addEntry(broken.fileName());
    window_.addEntry(cut.fileName());
    window_.resize(900, 700);
    window_.show();

    auto* view = child<QTableView>("imageList");
    EXPECT_GE(view->rowHeight(0), ThumbnailDelegate::Box);
    // The pixels near the colour at the head of a row's path cell, where the thumbnail goes.
    const auto shown = [&](int row, QColor color) {
        // The view is grabbed again on every call, so that polling sees thumbnails drawn in the
        // meantime.
        const QImage pixels = view->viewport()->grab().toImage();
        QRect head = view->visualRect(window_.imageList().index(row, 0));
        // Just the head of the cell is searched, which keeps most of the path's text out of the
        // count.
        head.setWidth(ThumbnailDelegate::Box + 12);
        int count = 0;
        for (int y = head.top(); y <= head.bottom(); ++y) {
            for (int x = head.left(); x <= head.right(); ++x) {
                const QColor pixel = pixels.pixelColor(x, y);
                // A channel may be off by up to 39, because JPEG coding, scaling and smoothing
                // shift the colours a little.
                count += std::abs(pixel.red() - color.red()) < 40 &&
                         std::abs(pixel.green() - color.green()) < 40 &&
                         std::abs(pixel.blue() - color.blue()) < 40;
            }
        }
        return count;
    };
    // The wait runs the event loop, which lets finished thumbnails be painted, and gives up after
    // ten seconds. The first picture has 30 x 30 = 900 pixels, so more than 1000 green ones ask
    // for it to be drawn larger than it is.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return shown(0, Qt::darkGreen) > 1000 && shown(1, blue) > 800 &&
                   shown(2, ThumbnailDelegate::BrokenColor) > 40 &&
                   shown(3, ThumbnailDelegate::DamagedColor) > 40;
        },
        10000));
    // The absent colours are checked after the wait. Before the thumbnails were drawn these checks
    // would pass without proving anything.
    EXPECT_EQ(shown(0, ThumbnailDelegate::BrokenColor), 0);
    EXPECT_EQ(shown(2, blue), 0);
    EXPECT_EQ(shown(1, ThumbnailDelegate::DamagedColor), 0);
    // Fewer pixels are asked for than from the whole photo, since the cut one may lack a part and
    // carries a mark.
    EXPECT_GT(shown(3, blue), 400);
}

// The preview is drawn again after each change of the list or the settings, and a click on a
// picture in it selects the picture's row.
TEST_F(MainWindowTest, ThePreviewFollowsTheListAndAClickSelectsARow) {
    window_.addEntry(picture("a.png", 60, 40));
    window_.addEntry(picture("b.png", 30, 20));
    window_.resize(900, 700);
    showActive();
    auto* pane = child<PreviewPane>("previewPane");
    auto* size = child<QLabel>("previewSizeLabel");
    // The size label changes after the command has returned, so its text is polled for up to five
    // seconds instead of being compared once.
    const auto shows = [&](const QString& text) {
        return QTest::qWaitFor([&] { return size->text() == text; }, 5000);
    };
    // Stacked, 60 x 40 over 30 x 20 is 60 wide and 40 + 20 = 60 high. That is 3600 pixels, which
    // rounds to 0.0 megapixels.
    ASSERT_TRUE(shows("60 x 60 pixels (0.0 megapixels)")) << size->text().toStdString();
    child<QSpinBox>("spaceBox")->setValue(10);
    // The gap of 10 adds to the height: 40 + 10 + 20 = 70.
    EXPECT_TRUE(shows("60 x 70 pixels (0.0 megapixels)")) << size->text().toStdString();
    child<QRadioButton>("horizontalButton")->click();
    // Side by side the gap counts in the width: 60 + 10 + 30 = 100, and the height is that of the
    // taller picture, 40.
    EXPECT_TRUE(shows("100 x 40 pixels (0.0 megapixels)")) << size->text().toStdString();

    // The second picture, right of the first, once its place is drawn.
    auto* canvas = child<QWidget>("previewCanvas");
    // A reference into the pane, read once the label shows the horizontal layout, so that the
    // places belong to the same state.
    const Preview& preview = pane->preview();
    const JoinPlan::Place& second = preview.plan.places.at(1);
    // The preview image is centred in the canvas, and half of the space left over is the offset of
    // its corner.
    const QPoint origin((canvas->width() - preview.image.width()) / 2,
                        (canvas->height() - preview.image.height()) / 2);
    // Places are in pixels of the joined picture and are brought to the canvas by the factor. The
    // second picture starts at 60 + 10 = 70 and is 30 wide, so its middle is at x = 85 before
    // scaling.
    const QPoint middle =
        origin + QPoint(int((second.at.x + second.size.width / 2) * preview.factor),
                        int((second.at.y + second.size.height / 2) * preview.factor));
    // The selection starts on the other row, so the click has to take the mark from a.png as well
    // as give it to b.png.
    select({0});
    QTest::mouseClick(canvas, Qt::LeftButton, {}, middle);
    EXPECT_EQ(listState(), "a.png b.png*");

    // The action toggles: the first trigger hides the pane and the second brings it back.
    child<QAction>("previewAction")->trigger();
    EXPECT_FALSE(pane->isVisible());
    child<QAction>("previewAction")->trigger();
    EXPECT_TRUE(pane->isVisible());
}

// A picture that takes much of the preview is drawn from a large thumbnail: stripes a 40-pixel
// thumbnail would blur into grey stay black and white.
TEST_F(MainWindowTest, APictureDrawnLargeInThePreviewKeepsItsDetail) {
    QImage stripes(1000, 1000, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x) {
        // Stripes 16 pixels wide. In a 40-pixel thumbnail one pixel stands for 1000 / 40 = 25 of
        // the source, more than a whole stripe, so black and white would mix.
        const QRgb color = (x / 16) % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        for (int y = 0; y < stripes.height(); ++y) {
            stripes.setPixel(x, y, color);
        }
    }
    const QString path = folder_.file("stripes.png");
    ASSERT_TRUE(stripes.save(path));
    window_.addEntry(path);
    window_.resize(900, 700);
    showActive();
    auto* pane = child<PreviewPane>("previewPane");
    // The share of the preview's pixels that are near black or near white.
    const auto sharpShare = [&] {
        const QImage& image = pane->preview().image;
        // An image that is still empty or small counts as 0. This keeps the wait going and avoids
        // dividing by zero.
        if (image.width() < 200) {
            return 0.0;
        }
        int sharp = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int grey = qGray(image.pixel(x, y));
                // Values from 60 to 195 count as blurred. The smoothed edges of the stripes fall
                // there too, which is why 0.6 of the pixels is enough below.
                sharp += grey < 60 || grey > 195;
            }
        }
        return double(sharp) / (image.width() * image.height());
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return sharpShare() > 0.6; }, 10000))
        << "sharp share " << sharpShare() << " of a preview of " << pane->preview().image.width()
        << " pixels";
}

TEST_F(MainWindowTest, DroppedFoldersAndFilesAreAddedAndMissingNamesReported) {
    QDir(folder_.path()).mkpath("pictures/sub");
    const QString pictures = folder_.file("pictures");
    picture("pictures/a.png", 4, 4);
    // Lies one folder deeper and has its extension in capitals, so it is found only if the search
    // goes into subfolders and ignores case.
    picture("pictures/sub/d.JPG", 5, 5);
    QFile text(folder_.file("c.TXT"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("text");
    text.close();
    // The name holds a right-to-left override, a character that would make the text after it
    // display reversed.
    const QString missing = folder_.file(QStringLiteral("gone\u202egnp.png"));
    // QFile::link takes the target first. This target is never created, so the link leads nowhere.
    ASSERT_TRUE(QFile::link(folder_.file("nowhere.png"), folder_.file("dangling.png")));
    // A link to itself, which no amount of following resolves.
    ASSERT_TRUE(QFile::link(folder_.file("loop.png"), folder_.file("loop.png")));

    QMimeData mime;
    // The order of the addresses decides the order of the entries and of the three messages
    // checked below.
    mime.setUrls({QUrl::fromLocalFile(pictures), QUrl::fromLocalFile(missing),
                  QUrl::fromLocalFile(folder_.file("c.TXT")),
                  QUrl::fromLocalFile(folder_.file("dangling.png")),
                  QUrl::fromLocalFile(folder_.file("loop.png"))});
    // As a file manager does: the drag enters the list, which passes files on to the window,
    // then drops.
    QWidget* list = child<QAbstractScrollArea>("imageList")->viewport();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once and returns after the handling, so whether the drag was accepted
    // can be read right away. A real drop comes only after an accepted drag.
    QCoreApplication::sendEvent(list, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &drop);
    ASSERT_TRUE(drop.isAccepted());

    QStringList paths;
    for (int i = 0; i < window_.imageList().count(); ++i) {
        paths << window_.imageList().entries().at(i).path;
    }
    // Two pictures from the folder and the text file. The missing name and the two links add no
    // entry.
    ASSERT_EQ(paths.size(), 3);
    // The two pictures are looked up without regard to their order, while c.TXT must come last
    // because it was dropped after the folder.
    EXPECT_TRUE(paths.contains(pictures + "/a.png"));
    EXPECT_TRUE(paths.contains(pictures + "/sub/d.JPG"));
    EXPECT_EQ(paths.last(), folder_.file("c.TXT"));
    EXPECT_EQ(window_.imageList().entries().at(2).width, 0) << "not a picture: 0 x 0";
    ASSERT_EQ(prompts_.messages.size(), 3u);
    EXPECT_EQ(prompts_.messages[0].text, "Not a valid file: " + folder_.file("gone\\u202egnp.png"));
    EXPECT_EQ(prompts_.messages[0].title, "Error");
    EXPECT_EQ(prompts_.messages[1].text, "Not a valid file: " + folder_.file("dangling.png") +
                                             " (it is a link that leads to no file)");
    EXPECT_EQ(prompts_.messages[2].text,
              "Not a valid file: " + folder_.file("loop.png") + " (it is a loop of links)");
    EXPECT_EQ(window_.statusText(0), "3 images");
}

TEST_F(MainWindowTest, CancellingAddFilesKeepsTheCountTextAndAddFolderRewritesIt) {
    // No answer is queued, which the recording prompts treat as a cancelled dialog.
    child<QAction>("addFilesAction")->trigger();
    EXPECT_EQ(window_.statusText(0), "");
    child<QAction>("addFolderAction")->trigger();
    // Cancelling the folder dialog still rewrites the count, unlike Add Files. Zero takes the
    // singular, "0 image".
    EXPECT_EQ(window_.statusText(0), "0 image");
    EXPECT_EQ(prompts_.events, (QStringList{"open dialog", "folder dialog"}));
}

TEST_F(MainWindowTest, TheFolderDialogOpensAtTheLastFolderLoaded) {
    for (const char* name : {"one", "two", "three"}) {
        QDir(folder_.path()).mkpath(name);
        // One dialog answers with all three folders, so the last folder is the last of several and
        // not simply the one chosen.
        prompts_.folderAnswer << folder_.file(name);
    }
    picture("two/b.png", 2, 2);
    child<QToolButton>("addFolderButton")->click();
    EXPECT_EQ(window_.lastFolder(), folder_.file("three"));
    // Folder "two" holds the sole picture. "three" is empty and is still the folder remembered.
    EXPECT_EQ(window_.imageList().count(), 1);
    EXPECT_EQ(window_.statusText(0), "1 image");
    prompts_.folderAnswer.clear();
    child<QToolButton>("addFolderButton")->click();
    // The first dialog had no folder to start from. The second, cancelled because the answers were
    // cleared, opened at "three".
    EXPECT_EQ(prompts_.folderStarts, (QStringList{"", folder_.file("three")}));
}

TEST_F(MainWindowTest, FeedbackAndAboutOpenANewWindowEachTime) {
    const char* const actions[] = {"sendFeedbackAction", "aboutAction", "aboutAction"};
    QStringList seen;
    for (const char* action : actions) {
        // The window is modal: look at it and close it once it is up.
        QTimer::singleShot(0, [&seen] {
            // Null when no dialog came up; "none" is then recorded and the comparison at the end
            // fails instead of the test crashing here.
            QWidget* modal = QApplication::activeModalWidget();
            seen << (modal ? QString::fromLatin1(modal->metaObject()->className()) : "none");
            if (modal) {
                modal->close();
            }
        });
        // The dialog runs its own event loop inside trigger(), so the closing timer has to be set
        // before this line, or the test would hang.
        child<QAction>(action)->trigger();
        // A dialog freed with deleteLater waits for the event loop to be reached again. The test
        // never returns to it, so the pending deletions are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window_.findChildren<QDialog*>().isEmpty()) << action << ": freed on close";
    }
    EXPECT_EQ(seen,
              (QStringList{"plexmont::FeedbackForm", "plexmont::AboutBox", "plexmont::AboutBox"}));
}

// ---- Sorting, undo and redo, the Edit menu ----

// The list as "name*" per entry (the file name, '*' when selected), checking on the way that the
// view shows the same selection as the flags.
QString MainWindowTest::listState() {
    // Returns an empty string for an empty list. Because every call also compares the view with
    // the flags, the tests that use it check their agreement in passing.
    const ImageListModel& list = window_.imageList();
    const QItemSelectionModel* shown = child<QAbstractItemView>("imageList")->selectionModel();
    QStringList rows;
    for (qint32 i = 0; i < list.count(); ++i) {
        const bool selected = list.isSelected(i);
        EXPECT_EQ(shown->isRowSelected(i), selected) << "row " << i;
        rows << QFileInfo(list.entries().at(i).path).fileName() +
                    (selected ? QStringLiteral("*") : QString());
    }
    return rows.join(QLatin1Char(' '));
}

// Replaces the selection through the view's selection model, as a user's click would, and relies
// on the window to carry it over to the list's flags. The current row stays where it was.
void MainWindowTest::select(std::initializer_list<int> rows) {
    auto* view = child<QAbstractItemView>("imageList");
    view->clearSelection();
    for (const int row : rows) {
        view->selectionModel()->select(window_.imageList().index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// A failed ASSERT leaves just this helper: the failure is recorded, but the calling test goes on.
// Needed before keys are pressed, since shortcuts and focus depend on an active window.
void MainWindowTest::showActive() {
    window_.show();
    QApplication::setActiveWindow(&window_);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
}

TEST_F(MainWindowTest, TheEditMenuSortsByDateTakenAndNameKeepingTheSelection) {
    // Writes a JPEG whose EXIF block holds the given date taken, so that sorting by date does not
    // depend on when the file was made.
    const auto jpeg = [this](const char* name, const QByteArray& taken) {
        const QString path = folder_.file(name);
        test::makeJpegWithApp1(path, test::exifDateBlock(true, taken, {}));
        return path;
    };
    for (const QString& path :
         {jpeg("img10.jpg", "2021:01:01 10:00:00"), jpeg("IMG1 ü.jpg", "2023:01:01 10:00:00"),
          jpeg("img2.jpg", "2019:01:01 10:00:00"), picture("img3.png", 2, 2)}) {
        window_.addEntry(path);
    }
    // The PNG has no EXIF: it was written today, after every date taken.
    select({0, 3});
    child<QAction>("sortByDateAction")->trigger();
    // Dates taken in 2019, 2021 and 2023, then the PNG by its file date. The marks travel with
    // img10.jpg and img3.png instead of staying at rows 0 and 3.
    EXPECT_EQ(listState(), "img2.jpg img10.jpg* IMG1 ü.jpg img3.png*");
    EXPECT_EQ(window_.statusText(0), "4 images");

    child<QAction>("sortByNameAction")->trigger();
    // Digits are compared as numbers and case is ignored: 1, 2, 3, 10. Compared character by
    // character, img10 would stand before img2.
    EXPECT_EQ(listState(), "IMG1 ü.jpg img2.jpg img3.png* img10.jpg*");
    child<QAction>("reverseAction")->trigger();
    EXPECT_EQ(listState(), "img10.jpg* img3.png* img2.jpg IMG1 ü.jpg");
    EXPECT_EQ(child<QAction>("undoAction")->text(), "&Undo Reverse Order");

    // The sorts are in the Edit menu, which stands between File and Select, and in the list's
    // context menu.
    QStringList menus;
    for (QAction* menu : window_.menuBar()->actions()) {
        menus << menu->text();
    }
    EXPECT_EQ(menus, (QStringList{"F&ile", "E&dit", "&Select", "&Background", "H&elp"}));
    auto* sortMenu = child<QMenu>("sortMenu");
    // Both menus hold the same submenu action, so there is one sort menu to maintain and not two
    // copies.
    EXPECT_TRUE(child<QMenu>("editMenu")->actions().contains(sortMenu->menuAction()));
    EXPECT_TRUE(child<QMenu>("listMenu")->actions().contains(sortMenu->menuAction()));
    EXPECT_TRUE(child<QMenu>("listMenu")->actions().contains(child<QAction>("undoAction")));
}

TEST_F(MainWindowTest, CtrlZUndoesEachListCommandAndCtrlShiftZRedoesIt) {
    showActive();
    const QString a = picture("a.png", 3, 2);
    const QString b = picture("b.png", 4, 2);
    const QString c = picture("c.png", 5, 2);
    const QString d = picture("d.png", 6, 2);
    // Added out of order and with four different widths, so that the sorts by name and by size
    // have something to change.
    for (const QString& path : {d, b, a, c}) {
        window_.addEntry(path);
    }
    window_.updateCountText();
    auto* view = child<QAbstractItemView>("imageList");
    const auto press = [this](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(child<QWidget>("imageList"), key, modifiers);
    };
    // Ten commands reached by key, button, menu or signal. The drop is imitated by emitting the
    // view's own signal, which tests the window's answer to it without a drag.
    const struct {
        const char* name;
        std::function<void()> command;
    } commands[] = {
        {"Delete key", [&] { press(Qt::Key_Delete, Qt::NoModifier); }},
        {"Delete All", [&] { child<QAction>("deleteAllAction")->trigger(); }},
        {"Duplicate x1", [&] { child<QAction>("duplicate1Action")->trigger(); }},
        {"Up button", [&] { child<QToolButton>("upButton")->click(); }},
        {"Alt+Down", [&] { press(Qt::Key_Down, Qt::AltModifier); }},
        {"Alt+Home", [&] { press(Qt::Key_Home, Qt::AltModifier); }},
        {"Bottom button", [&] { child<QToolButton>("bottomButton")->click(); }},
        {"drop", [&] { emit static_cast<ImageListView*>(view)->rowDropped(0); }},
        {"Sort by Size", [&] { child<QAction>("sortBySizeAction")->trigger(); }},
        {"Reverse", [&] { child<QAction>("reverseAction")->trigger(); }},
    };
    // Every round ends with an undo, so each command starts from the same list, d b a c with b and
    // a selected.
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        select({1, 2});
        view->setFocus();
        const QString before = listState();
        const QString count = window_.statusText(0);
        command.command();
        const QString after = listState();
        const QString changedCount = window_.statusText(0);
        // A command that changed nothing would make the undo checks below meaningless, so the test
        // stops here in that case.
        ASSERT_NE(after, before);
        ASSERT_TRUE(child<QAction>("undoAction")->isEnabled());

        QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier);
        // Undo has to restore the order, the entries and the selection; the count text is compared
        // separately.
        EXPECT_EQ(listState(), before);
        EXPECT_EQ(window_.statusText(0), count);
        EXPECT_TRUE(child<QAction>("redoAction")->isEnabled());

        QTest::keyClick(&window_, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(listState(), after);
        EXPECT_EQ(window_.statusText(0), changedCount);
        // The second undo goes through the action and not the key, which tests that way too and
        // resets the list for the next command.
        child<QAction>("undoAction")->trigger();
        EXPECT_EQ(listState(), before);
    }
    // Every command was undone in the end: the list is as it was added, and the steps are
    // there to redo; a new command forgets them.
    EXPECT_EQ(listState(), "d.png b.png* a.png* c.png");
    // Reverse was the last command of the table and has just been undone, so it is the step
    // offered for redo.
    EXPECT_EQ(child<QAction>("redoAction")->text(), "&Redo Reverse Order");
    child<QAction>("sortByNameAction")->trigger();
    // With the redo steps gone the action is disabled, and its text falls back to the bare word.
    EXPECT_FALSE(child<QAction>("redoAction")->isEnabled());
    EXPECT_EQ(child<QAction>("redoAction")->text(), "&Redo");
    EXPECT_EQ(child<QAction>("undoAction")->text(), "&Undo Sort by Name");
}

TEST_F(MainWindowTest, EachAddIsOneUndoStep) {
    // Two files chosen in one dialog form a single step, so one undo below takes both away.
    prompts_.pictureFileAnswer = {picture("a.png", 2, 2), picture("b.png", 2, 2)};
    QDir(folder_.path()).mkpath("more");
    picture("more/c.png", 2, 2);
    prompts_.folderAnswer = {folder_.file("more")};
    child<QAction>("addFilesAction")->trigger();
    child<QAction>("addFolderAction")->trigger();
    EXPECT_EQ(listState(), "a.png b.png c.png");
    EXPECT_EQ(child<QAction>("undoAction")->text(), "&Undo Add Folder");

    child<QAction>("undoAction")->trigger();
    EXPECT_EQ(listState(), "a.png b.png");
    EXPECT_EQ(child<QAction>("undoAction")->text(), "&Undo Add Files");
    child<QAction>("undoAction")->trigger();
    EXPECT_EQ(listState(), "");
    // Undoing everything leaves "0 image" and not the empty text of a window that was just
    // started.
    EXPECT_EQ(window_.statusText(0), "0 image");
    child<QAction>("redoAction")->trigger();
    EXPECT_EQ(listState(), "a.png b.png");
    EXPECT_EQ(window_.statusText(0), "2 images");
}

TEST_F(MainWindowTest, DuplicateTimesAThousandCopiesTheEntriesInOneStep) {
    const QString a = picture("a.png", 3, 2);
    const QString b = picture("b.png", 5, 4);
    // Eight rounds of two files give 16 entries, with a at the even rows and b at the odd ones.
    for (int i = 0; i < 8; ++i) {
        window_.addEntry(a);
        window_.addEntry(b);
    }
    // The copies take their sizes from the list: the files are gone by now.
    ASSERT_TRUE(QFile::remove(a));
    ASSERT_TRUE(QFile::remove(b));
    window_.imageList().selectAll();
    int insertions = 0;
    // Connected after the entries were added, so it counts the insertions of the command alone.
    // 16000 copies must arrive as one insertion; a signal per row would make the view do its work
    // 16000 times.
    QObject::connect(&window_.imageList(), &QAbstractItemModel::rowsInserted,
                     [&insertions] { ++insertions; });
    child<QAction>("duplicate1000Action")->trigger();

    const ImageListModel& list = window_.imageList();
    ASSERT_EQ(list.count(), 16 + 16000);
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(window_.statusText(0), "16016 images");
    for (const int original : {0, 1, 14, 15}) {
        for (const int copy : {0, 999}) {
            // Copies follow the originals in groups of 1000, one group per original. Original 1
            // starts at 16 + 1000 = 1016, and the last copy of original 15 is at 16 + 15000 + 999
            // = 16015, the final row.
            const int row = 16 + original * 1000 + copy;
            EXPECT_EQ(list.entries().at(row), list.entries().at(original)) << row;
            EXPECT_FALSE(list.isSelected(row));
        }
    }
    EXPECT_EQ(list.entries().at(16).width, 3);
    EXPECT_EQ(list.entries().at(1016).width, 5);

    child<QAction>("undoAction")->trigger();
    EXPECT_EQ(list.count(), 16);
    EXPECT_EQ(window_.statusText(0), "16 images");
    // Entries added directly through addEntry are no undo steps, so nothing is left after the one
    // command has been undone.
    EXPECT_FALSE(child<QAction>("undoAction")->isEnabled());
    EXPECT_EQ(child<QAction>("undoAction")->text(), "&Undo");
}

TEST_F(MainWindowTest, OpeningMoreThanTenEntriesAsksFirst) {
    const QString a = picture("a 100%.png", 2, 2);
    // One more than may be opened without a question.
    for (int i = 0; i < 11; ++i) {
        window_.addEntry(a);
    }
    window_.imageList().selectAll();
    // With no answer queued the question counts as refused, and nothing is opened or shown.
    child<QAction>("openAction")->trigger();
    child<QAction>("showInFileManagerAction")->trigger();
    const QString title = QCoreApplication::applicationName();
    EXPECT_EQ(prompts_.events,
              (QStringList{"question: " + title + ": Open 11 files?",
                           "question: " + title + ": Show 11 files in Explorer?"}));
    EXPECT_TRUE(shell_.opened.isEmpty());
    EXPECT_TRUE(shell_.shown.isEmpty());

    // One answer for each of the two commands, used up in turn.
    prompts_.yesNoAnswers = {true, true};
    child<QAction>("openAction")->trigger();
    child<QAction>("showInFileManagerAction")->trigger();
    // The same path comes eleven times: entries are opened one by one and equal paths are not
    // merged.
    EXPECT_EQ(shell_.opened, QStringList(11, a));
    EXPECT_EQ(shell_.shown, QStringList(11, a));

    // Ten open without a question.
    window_.imageList().setRowsSelected({10, 10}, false);
    prompts_.events.clear();
    child<QAction>("openAction")->trigger();
    EXPECT_TRUE(prompts_.events.isEmpty());
    // The 11 from before and the 10 of this command.
    EXPECT_EQ(shell_.opened.size(), 21);
}

TEST_F(MainWindowTest, TheMenusShowTheirShortcutsAndLongPathsKeepTheirNames) {
    const auto shortcutsIn = [](QMenu* menu) {
        QStringList shown;
        for (QAction* action : menu->actions()) {
            // Separators and submenus have no shortcut of their own and are skipped, so the sort
            // menu does not appear in the Edit menu's expected list.
            if (!action->isSeparator() && !action->menu()) {
                shown << action->text() + " = " +
                             action->shortcut().toString(QKeySequence::PortableText);
            }
        }
        return shown;
    };
    // The shortcuts are written as portable text, which reads the same on every platform. Delete
    // has none: its "Del" is part of the text after a tab, and the list answers the key.
    EXPECT_EQ(
        shortcutsIn(window_.menuBar()->actions().constFirst()->menu()),
        (QStringList{"&Add Files = Ctrl+O", "A&dd Folder = ", "&Combine = ", "&Exit = Ctrl+Q"}));
    EXPECT_EQ(shortcutsIn(child<QMenu>("editMenu")),
              (QStringList{"&Undo = Ctrl+Z", "&Redo = Ctrl+Shift+Z", "Pa&ste = Ctrl+V",
                           "&Keep Pasted Pictures = ", "Move U&p = Alt+Up", "Move Do&wn = Alt+Down",
                           "Move to &Top = Alt+Home", "Move to &Bottom = Alt+End",
                           "Re&verse Order = ", "&Delete\tDel = ", "Delete &All = "}));
    // The text above shows the first key sequence alone; Redo has a second one.
    EXPECT_EQ(child<QAction>("redoAction")->shortcuts().size(), 2);
    EXPECT_EQ(child<QAction>("helpAction")->shortcut(), QKeySequence(Qt::Key_F1));

    // Alt+Up moves the selected entry from anywhere in the window.
    showActive();
    for (const char* name : {"a.png", "b.png"}) {
        window_.addEntry(picture(name, 2, 2));
    }
    select({1});
    // The key goes to the window and not to the list, so it works as a shortcut and not as a key
    // of the focused list.
    QTest::keyClick(&window_, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(listState(), "b.png* a.png");

    // Neither the folders nor the file exist. The entry stays in the list all the same, and its
    // path is long enough to be shortened.
    const QString deep = folder_.file(QString(40, QLatin1Char('d')) + "/" +
                                      QString(40, QLatin1Char('e')) + "/the name.png");
    window_.addEntry(deep);
    auto* view = child<QAbstractItemView>("imageList");
    EXPECT_EQ(view->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(window_.imageList().index(2, 0).data(Qt::ToolTipRole).toString(), deep);
}

// A path too long for its column loses the middle of its folders first: the file name stays
// whole as long as it fits by itself.
TEST(PathElision, TheFileNameStaysWholeWhileTheFoldersCanGive) {
    // The expected widths come from these same metrics, so the checks hold whichever font the
    // system supplies for the name.
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 12));
    const QString path = "/home/someone/Pictures/" + QString(60, QLatin1Char('f')) +
                         "/holidays 2026/the longest name of them all.jpg";
    const QString name = "the longest name of them all.jpg";
    const int nameWidth = metrics.horizontalAdvance(name);
    // A width that fits the path exactly must not shorten it.
    EXPECT_EQ(elidedPath(path, metrics, metrics.horizontalAdvance(path)), path);
    // Barely more than the name, room for some of the folders, and a single pixel too little for
    // the whole path.
    for (const int width : {nameWidth + 20, nameWidth + 200, metrics.horizontalAdvance(path) - 1}) {
        SCOPED_TRACE(width);
        const QString shown = elidedPath(path, metrics, width);
        // Either some of the folders survive in front of "/name", or all are given up and the
        // ellipsis stands directly before the name.
        EXPECT_TRUE(shown.endsWith("/" + name) || shown == QChar(0x2026) + name)
            << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), width);
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
    }
    // Too narrow for the name alone: the name loses its middle, and keeps its extension.
    const QString squeezed = elidedPath(path, metrics, nameWidth / 2);
    EXPECT_TRUE(squeezed.endsWith(".jpg")) << squeezed.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(squeezed), nameWidth / 2);
}

// The update check through the window: the timer starts the checker, the message marked
// important is shown first, then the notification window opens; the menu entry writes the
// setting for the next start.
TEST(MainWindowUpdateCheck, AnnouncesANewerVersionAfterTheImportantMessage) {
    test::CheckService service;
    // 2.2 is newer than the 2.1 the window reports for itself, so the answer leads to a notice.
    service.answer(test::checkAnswer("2.2", "1", "Please read this."));
    TempFolder home;
    const QString settingsFile = home.file("Plexmont.conf");
    CheckEnvironment environment = test::checkEnvironmentFor(service, settingsFile);
    // A fixed day keeps the check from depending on the date of the test run.
    environment.today = [] { return QStringLiteral("15/12/2026"); };

    test::RecordingPrompts dialogs;
    test::RecordingShell shell;
    MainWindow window(test::windowParts(dialogs, shell, environment));
    // The notice opens after the important message, so once it exists the message has been
    // recorded and can be checked without a further wait.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.findChild<UpdateNotice*>() != nullptr; }, 20000));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].title, "IMPORTANT");
    EXPECT_EQ(dialogs.messages[0].text, "Please read this.");
    EXPECT_EQ(service.requests(), 1);
    EXPECT_EQ(window.findChildren<UpdateNotice*>().size(), 1);

    auto* notifications = window.findChild<QAction*>("updateNotificationsAction");
    ASSERT_NE(notifications, nullptr);
    EXPECT_TRUE(notifications->isChecked());
    // The entry is checked, so triggering it switches the notifications off, which is stored as
    // "0".
    notifications->trigger();
    EXPECT_EQ(QSettings(settingsFile, QSettings::IniFormat).value("Settings/ShowUpdate").toString(),
              "0");
}

// The layout, the gap, the pictures per row, the background with its colour and the last folder
// come back at the next start; the grid's box has its label.
TEST(RememberedChoices, AWindowStartsAsTheLastOneWasLeft) {
    TempFolder folder;
    const QString file = folder.file("Plexmont.conf");
    test::RecordingPrompts prompts;
    test::RecordingShell shell;
    MainWindowParts parts = test::windowParts(prompts, shell);
    // Gives a new settings object on the same file at each call. The file name is captured by
    // value, so the function stays valid when parts is copied into a window.
    parts.openSettings = [file] { return std::make_unique<QSettings>(file, QSettings::IniFormat); };
    {
        // The block ends the first window before the second is built, as closing the program and
        // starting it again would.
        MainWindow first(parts);
        first.findChild<QRadioButton*>("gridButton")->click();
        first.findChild<QSpinBox*>("perRowBox")->setValue(3);
        first.findChild<QSpinBox*>("spaceBox")->setValue(7);
        first.findChild<QComboBox*>("scaleBox")->setCurrentIndex(3);
        first.findChild<QSpinBox*>("scalePixelsBox")->setValue(640);
        prompts.colorAnswers.push_back(0x336699);
        first.findChild<QAction*>("customAction")->trigger();
        first.findChild<QAction*>("keepPastedAction")->trigger();
        // Adding a folder is what makes it the last folder, which the second window has to bring
        // back.
        first.addFolderContents(folder.path());
    }
    // Set by hand, as a user with larger pictures would.
    QSettings(file, QSettings::IniFormat).setValue("Settings/MaxMegapixels", "2000");
    MainWindow second(parts);
    // 2000 megapixels are 2,000,000,000 pixels. The limit is one value for the whole process, set
    // when a window starts from its settings.
    EXPECT_EQ(largestPicture(), 2'000'000'000);
    // Put back at once, because the limit outlives the window and would reach the tests that run
    // after this one.
    setLargestPicture(DefaultLargestPicture);
    EXPECT_TRUE(second.findChild<QRadioButton*>("gridButton")->isChecked());
    EXPECT_FALSE(second.findChild<QSpinBox*>("perRowBox")->isHidden());
    EXPECT_FALSE(second.findChild<QLabel*>("perRowLabel")->isHidden());
    EXPECT_EQ(second.findChild<QLabel*>("perRowLabel")->buddy(),
              second.findChild<QSpinBox*>("perRowBox"));
    EXPECT_EQ(second.findChild<QSpinBox*>("perRowBox")->value(), 3);
    EXPECT_EQ(second.findChild<QSpinBox*>("spaceBox")->value(), 7);
    EXPECT_EQ(second.findChild<QComboBox*>("scaleBox")->currentText(), "Pixels");
    EXPECT_EQ(second.findChild<QSpinBox*>("scalePixelsBox")->value(), 640);
    EXPECT_EQ(second.background().checked(), BackgroundChoice::Custom);
    EXPECT_EQ(second.background().backColor(), 0x336699u);
    EXPECT_TRUE(second.findChild<QAction*>("customAction")->isChecked());
    EXPECT_EQ(second.lastFolder(), folder.path());
    EXPECT_TRUE(second.findChild<QAction*>("keepPastedAction")->isChecked());
    // Beside the keys that were there before, as a user reading the file sees them.
    const QSettings written(file, QSettings::IniFormat);
    EXPECT_EQ(written.value("Settings/Layout").toString(), "Grid");
    EXPECT_EQ(written.value("Settings/Scale").toString(), "Pixels");
    // The lowest byte is red: 0x336699 has red 99, green 66 and blue 33, which is written in the
    // usual order as #996633.
    EXPECT_EQ(written.value("Settings/CustomColor").toString(), "#996633");
}

// Values from an older or a damaged file are taken where they make sense, else the defaults.
TEST(RememberedChoices, UnreadableValuesKeepTheDefaults) {
    TempFolder folder;
    const QString file = folder.file("Plexmont.conf");
    {
        // The block destroys the settings object, and so writes the file, before a window reads
        // it.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue("Settings/ShowUpdate", "1");
        settings.setValue("Settings/Layout", "Diagonal");
        // A number, but below the smallest grid of one picture per row.
        settings.setValue("Settings/PicturesPerRow", "0");
        // Not read as 12: a value with anything after its digits counts as no number.
        settings.setValue("Settings/Gap", "12abc");
        settings.setValue("Settings/Background", "Custom");
        // Five digits are no colour. Without a usable colour the stored "Custom" is dropped too,
        // and the background falls back to black.
        settings.setValue("Settings/CustomColor", "#12345");
        settings.setValue("Settings/MaxMegapixels", "0");
        // A folder of megabytes is no folder the program wrote.
        settings.setValue("Settings/LastFolder", "/" + QString(8 << 20, 'x'));
    }
    test::RecordingPrompts prompts;
    test::RecordingShell shell;
    MainWindowParts parts = test::windowParts(prompts, shell);
    parts.openSettings = [file] { return std::make_unique<QSettings>(file, QSettings::IniFormat); };
    MainWindow window(parts);
    EXPECT_TRUE(window.findChild<QRadioButton*>("verticalButton")->isChecked());
    EXPECT_EQ(window.findChild<QSpinBox*>("perRowBox")->value(), 5);
    EXPECT_EQ(window.findChild<QSpinBox*>("spaceBox")->value(), 0);
    EXPECT_EQ(window.background().checked(), BackgroundChoice::Black);
    // Read straight from the file, since a window without a last folder would not show whether the
    // overlong path was refused while reading.
    EXPECT_EQ(readRememberedChoices(QSettings(file, QSettings::IniFormat)).lastFolder, QString());
    EXPECT_EQ(largestPicture(), DefaultLargestPicture);
    // Starting writes nothing: the file keeps what it had.
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("Settings/Layout").toString(),
              "Diagonal");
}

// A number stored at the top of the range plexmont-combine takes for it comes back; one past it
// is no value the window wrote, and keeps the default.
TEST(RememberedChoices, NumbersAreTakenWithinTheCommandLinesRanges) {
    // Each row names a key, the highest value accepted, the default that replaces anything above
    // it, and a way to read the result from a started window.
    const struct {
        const char* key;
        qint64 highest;
        qint64 fallback;
        std::function<qint64(const MainWindow&)> restored;
    } cases[] = {
        {"Settings/PicturesPerRow", 999'999'999, 5,
         [](const MainWindow& w) { return w.findChild<QSpinBox*>("perRowBox")->value(); }},
        {"Settings/Gap", 999'999'999, 0,
         [](const MainWindow& w) { return w.findChild<QSpinBox*>("spaceBox")->value(); }},
        {"Settings/ScalePixels", 1'000'000, 0,
         [](const MainWindow& w) {
             // Gives 0 unless the scale choice is "Pixels", so a refused height shows up as 0
             // although the file names "Pixels" as the scale.
             return w.findChild<QComboBox*>("scaleBox")->currentText() == "Pixels"
                        ? w.findChild<QSpinBox*>("scalePixelsBox")->value()
                        : 0;
         }},
        {"Settings/MaxMegapixels", 100'000, 500,
         [](const MainWindow&) { return largestPicture() / 1'000'000; }},
    };
    for (const auto& c : cases) {
        // The edge from both sides: for the pictures per row 999,999,999 comes back, while
        // 1,000,000,000 gives 5.
        for (const qint64 stored : {c.highest, c.highest + 1}) {
            // A new folder for each value, so that nothing stored in one round is read in the
            // next.
            TempFolder folder;
            const QString file = folder.file("Plexmont.conf");
            {
                QSettings settings(file, QSettings::IniFormat);
                // Stored in every round, though it matters for ScalePixels alone: the height
                // counts together with this choice.
                settings.setValue("Settings/Scale", "Pixels");
                settings.setValue(c.key, QString::number(stored));
            }
            test::RecordingPrompts prompts;
            test::RecordingShell shell;
            MainWindowParts parts = test::windowParts(prompts, shell);
            parts.openSettings = [file] {
                return std::make_unique<QSettings>(file, QSettings::IniFormat);
            };
            const MainWindow window(parts);
            // EXPECT and not ASSERT, so that a failure still reaches the reset of the limit below
            // and the other cases run.
            EXPECT_EQ(c.restored(window), stored == c.highest ? stored : c.fallback)
                << c.key << " " << stored;
            // The window may have raised the limit for the whole process, so it is put back in
            // every round.
            setLargestPicture(DefaultLargestPicture);
        }
    }
}

} // namespace
} // namespace plexmont
