// The services the window program is built from, as its main builds them.
#include "app/startup/programservices.h"
#include "app/window/mainwindow.h"
#include "builtinsettings.h"
#include "testpaths.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

// Each part is the real one and is built once: the desktop's dialogs and shell, the converter
// and the licence beside the program, the maker's service for feedback and the update check,
// which keeps its settings in the user's configuration folder. A window made from them starts
// the update check.
TEST(ProgramServices, HandTheWindowEachRealServiceOnce) {
    test::TempFolder config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    const QString folder = QDir(test::buildFolder()).absolutePath();
    ProgramServices services(folder + "/plexmont");
    MainWindowParts parts = services.mainWindowParts();
    const MainWindowParts again = services.mainWindowParts();

    EXPECT_EQ(parts.identity.productName, "Plexmont");
    EXPECT_EQ(parts.identity.caption, "TARNWICK - Plexmont");
    EXPECT_EQ(parts.converter.program, folder + "/imagemagick/magick");
    EXPECT_EQ(parts.programFolder, folder);
    EXPECT_EQ(&parts.prompts, &services.prompts());
    EXPECT_NE(dynamic_cast<DesktopShell*>(&parts.shell), nullptr);
    EXPECT_EQ(&again.prompts, &parts.prompts);
    EXPECT_EQ(&again.shell, &parts.shell);
    EXPECT_EQ(parts.serviceHost, QString::fromUtf8(builtin::ServiceHost));

    ASSERT_TRUE(parts.updateCheck);
    const CheckEnvironment& check = *parts.updateCheck;
    EXPECT_EQ(check.serviceHost, QString::fromUtf8(builtin::ServiceHost));
    EXPECT_EQ(check.caption, "TARNWICK - Plexmont");
    EXPECT_EQ(check.shortVersion, parts.identity.shortVersion);
    EXPECT_FALSE(check.shortVersion.isEmpty());
    ASSERT_TRUE(check.openSettings);
    EXPECT_EQ(check.openSettings()->fileName(), config.file("TARNWICK/Plexmont.conf"));
    ASSERT_TRUE(check.today);
    EXPECT_FALSE(check.today().isEmpty());

    {
        // No event is processed, so the checker never starts and nothing leaves the machine.
        MainWindow window(std::move(parts));
        const auto* timer = window.findChild<QTimer*>("updateCheckTimer");
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
    }
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// Answers the file dialog that the next call opens: notes the folder it opened in, then chooses
// the file (or cancels when there is none).
void answerFileDialog(QString& openedIn, const QString& choice) {
    QTimer::singleShot(0, [&openedIn, choice] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        openedIn = dialog->directory().absolutePath();
        if (choice.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(QFileInfo(choice).absolutePath());
        dialog->selectFile(QFileInfo(choice).fileName());
        static_cast<QDialog*>(dialog)->accept(); // the file dialog checks the name first
    });
}

// Add Files and the save dialog open, at the next start, in the folder where they were left.
TEST(ProgramServices, TheFileDialogsOpenWhereTheLastRunLeftThem) {
    test::TempFolder config;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    test::TempFolder work;
    QDir(work.path()).mkpath("pictures here");
    QDir(work.path()).mkpath("joined 100%");
    const QString picture = work.file("pictures here/a.png");
    QImage(2, 2, QImage::Format_RGB32).save(picture);
    const QString program = QDir(test::buildFolder()).absolutePath() + "/plexmont";

    {
        ProgramServices firstRun(program);
        QString openedIn;
        answerFileDialog(openedIn, picture);
        EXPECT_EQ(firstRun.prompts().askPictureFiles(), QStringList{picture});
        answerFileDialog(openedIn, work.file("joined 100%/out.png"));
        EXPECT_EQ(firstRun.prompts().askSavePath(), work.file("joined 100%/out.png"));
    }
    {
        ProgramServices nextRun(program);
        QString openedIn;
        answerFileDialog(openedIn, {});
        EXPECT_TRUE(nextRun.prompts().askPictureFiles().isEmpty());
        EXPECT_EQ(openedIn, work.file("pictures here"));
        answerFileDialog(openedIn, {});
        EXPECT_FALSE(nextRun.prompts().askSavePath());
        EXPECT_EQ(openedIn, work.file("joined 100%"));
    }
    // A remembered folder that is gone is not offered.
    QDir(work.file("joined 100%")).removeRecursively();
    {
        ProgramServices laterRun(program);
        QString openedIn;
        answerFileDialog(openedIn, {});
        EXPECT_FALSE(laterRun.prompts().askSavePath());
        EXPECT_NE(openedIn, work.file("joined 100%"));
    }
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace
} // namespace plexmont
