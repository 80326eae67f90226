// The stop clean-up: what a stop removes, and that nothing new is taken on once it has begun. A
// stop cannot be taken back, so each case runs in a child process of its own.
#include "platform/stoprequest.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

// Ends the child with status 1, saying which check failed, unless ok.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
}

bool makeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

TEST(StopCleanupDeathTest, AStopRemovesWhatIsHeldAndRefusesNewWork) {
    TempFolder folder;
    const QString work = folder.file("work");
    const QString output = folder.file(".out.png-123456.png");
    const QString published = folder.file("published.png");
    ASSERT_TRUE(QDir().mkpath(work + "/inner"));
    ASSERT_TRUE(makeFile(work + "/inner/picture.bmp"));
    ASSERT_TRUE(makeFile(output));
    ASSERT_TRUE(makeFile(published));
    EXPECT_EXIT(
        {
            check(stopcleanup::add(work), "a folder is held before the stop");
            check(stopcleanup::add(output), "a file is held before the stop");
            check(stopcleanup::add(published), "a file is held");
            stopcleanup::forget(published);
            requestStop();
            check(!stopcleanup::add(folder.file("late.png")), "nothing is held after the stop");
            bool ran = false;
            check(!stopcleanup::whileHeld([&] { ran = true; }), "whileHeld says no");
            check(!ran, "whileHeld runs nothing once the stop has begun");
            stopcleanup::removeAll();
            check(!QFileInfo::exists(work), "the held folder is gone with what it held");
            check(!QFileInfo::exists(work + ".removing"), "the folder moved aside is gone too");
            check(!QFileInfo::exists(output), "the held file is gone");
            check(QFileInfo::exists(published), "a file forgotten is left");
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace plexmont
