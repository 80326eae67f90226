// Long work in the main window: the progress bar with its Cancel button, for a combine and for a
// folder load.
#include "app/imagelist/imagelistmodel.h"
#include "app/window/mainwindow.h"
#include "namedchild.h"
#include "recordingshell.h"
#include "recordingwindow.h"
#include "testpaths.h"
#include "testpictures.h"
#include "windowparts.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

class LongWorkTest : public testing::Test {
protected:
    // The window has to be shown, since a progress bar inside a hidden window never reports itself
    // visible and cancelWhen() would wait for that in vain.
    LongWorkTest() : window_(partsWithOwnDataFolder()) { window_.show(); }

    // The data folder lies inside the test's own temporary folder, so a test can list it and see
    // whether a job left anything behind.
    MainWindowParts partsWithOwnDataFolder() {
        MainWindowParts parts = test::windowParts(prompts_, shell_);
        QDir(folder_.path()).mkpath("data");
        parts.identity.dataFolder = folder_.file("data") + "/";
        return parts;
    }

    template <typename T> T* child(const char* name) { return test::namedChild<T>(window_, name); }

    QString picture(const QString& name, int w, int h) {
        return test::solidPicture(folder_.file(name), w, h);
    }

    // Clicks Cancel from the window's events, once the work shows its bar and `when` holds.
    void cancelWhen(const std::function<bool()>& when) {
        // The work runs inside the click or trigger that starts it, so the cancel must be set up
        // beforehand. A timer of interval 0 fires whenever the running work lets events through.
        auto* timer = new QTimer(&window_);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, when] {
            if (!child<QProgressBar>("progressBar")->isVisible() || !when()) {
                return;
            }
            // One click per call: a timer left running would cancel the next job as well.
            timer->deleteLater();
            child<QPushButton>("cancelButton")->click();
        });
        timer->start();
    }

    // The order matters: window_ is built from the folder, prompts and shell, so they are declared
    // before it and outlive it.
    TempFolder folder_;
    test::RecordingPrompts prompts_;
    test::RecordingShell shell_;
    MainWindow window_;
};

// Cancelled while the third row is loaded (the pictures before it wait for the writer) and while
// the joined picture is being compressed into a temporary file beside the output.
TEST_F(LongWorkTest, ACancelledCombineLeavesNoOutputAndNoTemporaryFiles) {
    for (int i = 0; i < 9; ++i) {
        window_.addEntry(picture(QStringLiteral("p%1.png").arg(i), 800, 600));
    }
    child<QRadioButton>("gridButton")->click();
    // Nine pictures at three per row make three rows, hence the "3 / 3" awaited below.
    child<QSpinBox>("perRowBox")->setValue(3);
    const QString output = folder_.file("joined.png");
    // A file already stands at the output path, so the test can tell an untouched output from one
    // replaced or removed by a cancelled job.
    QFile old(output);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the user's own file");
    old.close();

    for (const char* moment : {"Processing 3 / 3...", "Saving, please wait..."}) {
        SCOPED_TRACE(moment);
        prompts_.saveAnswers.push_back(output);
        // While the job runs, nothing may change its list or start another.
        QStringList enabledWhileRunning;
        cancelWhen([&, moment] {
            if (window_.statusText(1) != moment) {
                return false;
            }
            // Names are collected rather than checked on the spot, so a failure lists each control
            // that was left enabled.
            for (const char* name : {"combineAction", "addFilesAction", "moveUpAction",
                                     "editDeleteAllAction", "pasteAction"}) {
                if (child<QAction>(name)->isEnabled()) {
                    enabledWhileRunning << name;
                }
            }
            if (child<QToolButton>("upButton")->isEnabled()) {
                enabledWhileRunning << "upButton";
            }
            return true;
        });
        // Returns only when the job has ended, so the checks below see its final state.
        child<QToolButton>("combineButton")->click();
        EXPECT_EQ(enabledWhileRunning, QStringList());
        EXPECT_TRUE(child<QAction>("combineAction")->isEnabled());
        EXPECT_TRUE(child<QToolButton>("upButton")->isEnabled());

        // The queued answer was used up, so the job did get past the save dialog.
        EXPECT_EQ(prompts_.saveAnswers.size(), 0u);
        EXPECT_TRUE(QDir(folder_.file("data"))
                        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
                        .isEmpty());
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "the user's own file");
        old.close();
        // Hidden files are listed too, so a temporary file with a leading dot and "joined" in its
        // name would show up here.
        EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden).filter("joined"),
                  QStringList{"joined.png"});
        for (const auto& message : prompts_.messages) {
            ADD_FAILURE() << "a cancel says nothing, yet: " << message.text.toStdString();
        }
        EXPECT_FALSE(child<QProgressBar>("progressBar")->isVisible());
        EXPECT_EQ(window_.statusText(1), "Cancelled");
    }

    // The cancel ended with that job: the next one runs to its end.
    prompts_.saveAnswers.push_back(output);
    child<QToolButton>("combineButton")->click();
    // One message in total, which also confirms that the two cancelled runs added none.
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].title, "Success");
    // Three pictures across and three down: 3 x 800 by 3 x 600.
    EXPECT_EQ(QImage(output).size(), QSize(2400, 1800));
    EXPECT_EQ(window_.statusText(1), "");
}

TEST_F(LongWorkTest, ACancelledFolderLoadAddsNothing) {
    QDir(folder_.path()).mkpath("many");
    for (int i = 0; i < 300; ++i) {
        picture(QStringLiteral("many/p%1.png").arg(i), 3, 2);
    }
    window_.addEntry(picture("first.png", 5, 5));
    // Set once, this answer serves both loads below.
    prompts_.folderAnswer << folder_.file("many");
    // No particular moment is needed: the load is cancelled as soon as its bar is seen.
    cancelWhen([] { return true; });
    child<QAction>("addFolderAction")->trigger();
    // The entry from before the load stays, and no picture read before the cancel is kept.
    EXPECT_EQ(window_.imageList().count(), 1);
    EXPECT_EQ(window_.statusText(0), "1 image");
    EXPECT_EQ(window_.statusText(1), "Cancelled");
    EXPECT_FALSE(child<QProgressBar>("progressBar")->isVisible());

    child<QAction>("addFolderAction")->trigger();
    ASSERT_EQ(window_.imageList().count(), 301);
    EXPECT_EQ(window_.statusText(0), "301 images");
    // Entry 0 is first.png, so p0 is entry 1 and p299 entry 300. The numbers in the names decide
    // the order: sorted as plain text, p99 would come last.
    EXPECT_EQ(window_.imageList().entries().at(300).path.toStdString(),
              folder_.file("many/p299.png").toStdString());
    EXPECT_EQ(window_.imageList().entries().at(300).width, 3);
}

} // namespace
} // namespace plexmont
