#include "app/appidentity.h"
#include "app/imagelist/imagelistmodel.h"
#include "app/window/mainwindow.h"
#include "heldjob.h"
#include "noisepicture.h"
#include "polling.h"
#include "processwatch.h"
#include "recordingshell.h"
#include "recordingwindow.h"
#include "testpaths.h"
#include "windowparts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using namespace std::chrono_literals;

// The stop holds for the whole process, so this is the only test of its program.
TEST(ClosingTheWindow, StopsTheJobAndEndsTheProgram) {
    test::TempFolder folder;
    const QString data = folder.file("data/");
    QDir().mkpath(data);
    QDir().mkpath(folder.file("out"));
    const QString output = folder.file("out/joined.png");
    {
        QFile old(output);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the picture the user had before");
    }
    test::RecordingPrompts dialogs;
    dialogs.saveAnswers.push_back(output);
    test::RecordingShell shell;
    MainWindowParts parts = test::windowParts(dialogs, shell);
    parts.identity.dataFolder = data;
    MainWindow form(std::move(parts));
    ASSERT_TRUE(test::writeNoisePicture(folder.file("noise 0.miff"), 1000));
    for (int k = 0; k < 6; ++k) {
        const QString picture = folder.file(QStringLiteral("noise %1.miff").arg(k));
        ASSERT_TRUE(k == 0 || QFile::copy(folder.file("noise 0.miff"), picture));
        form.addEntry(picture);
    }
    form.updateCountText();
    form.show();

    // The window is closed while the job is held after its first picture, with the window's
    // events going on and the other pictures converted ahead. The hold is never released: only
    // the stop lets the job go on.
    test::HeldJob hold("loaded", folder.file("hold"));
    qputenv("PLEXMONT_HOLD", hold.variable().toLocal8Bit());
    const QByteArray ours = QFile::encodeName(folder.path());
    QTimer closer;
    bool closed = false;
    QObject::connect(&closer, &QTimer::timeout, &form, [&] {
        if (hold.waitUntilHeld(0ms)) {
            closer.stop();
            closed = true;
            form.close();
        }
    });
    closer.start(5);
    bool jobReturned = false;
    QTimer::singleShot(0, &form, [&] {
        form.combine();
        jobReturned = true;
    });
    bool timedOut = false;
    QTimer::singleShot(180000, qApp, [&] {
        // The job may be held still: it goes on, to the end the checks below see.
        timedOut = true;
        hold.release();
        QApplication::quit();
    });
    QApplication::exec();

    ASSERT_TRUE(closed) << "the job never reached its first picture";
    ASSERT_FALSE(timedOut) << "the program did not end with its window";
    EXPECT_TRUE(jobReturned);
    const auto entries = [](const QString& path) {
        return QDir(path)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
            .join(", ")
            .toStdString();
    };
    EXPECT_EQ(dialogs.events.filter("message: ").join(" | ").toStdString(), "")
        << "a stopped job says nothing";
    EXPECT_EQ(entries(data), "") << "temporary files are left";
    EXPECT_EQ(entries(folder.file("out")), "joined.png");
    QFile kept(output);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the picture the user had before");
    EXPECT_TRUE(test::becomesTrue([&] { return test::processesNaming(ours).isEmpty(); }, 60s))
        << test::processesNaming(ours).join('\n').toStdString();
}

} // namespace
} // namespace plexmont
