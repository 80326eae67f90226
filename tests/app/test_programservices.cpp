// The services the window program is built from, as its main builds them.
#include "app/programservices.h"
#include "app/window/mainwindow.h"
#include "builtinsettings.h"
#include "testpaths.h"

#include <QDir>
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

} // namespace
} // namespace plexmont
