/*
 * Checks where program data goes and how a running instance shows itself to others. The data
 * folder is the program's own unless a probe file there stands in the way, and then one below
 * XDG_DATA_HOME; the marker is a lock file below XDG_RUNTIME_DIR. Each variable is pointed at a
 * temporary folder before the calls, because the environment is shared by the whole process.
 */
#include "platform/datafolder.h"
#include "platform/instancemarker.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

class DataFolder : public testing::Test {
protected:
    void SetUp() override {
        previous_ = qgetenv("XDG_DATA_HOME");
        // path() ends with a slash, which the expected paths below rely on; chopped(1) takes it
        // off for the variable.
        qputenv("XDG_DATA_HOME", userData_.path().chopped(1).toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", previous_); }

    TempFolder program_;
    TempFolder userData_;

private:
    QByteArray previous_;
};

TEST_F(DataFolder, AWritableProgramFolderIsUsedAndTheProbeIsGone) {
    EXPECT_EQ(chooseDataFolder(program_.path()), QDir(program_.path()).absolutePath() + "/");
    EXPECT_EQ(program_.entries(), QStringList()) << "no chk.tmp left behind";
    EXPECT_EQ(userData_.entries(), QStringList());
}

TEST_F(DataFolder, AProbeAlreadyThereSendsTheDataToTheUsersFolder) {
    QFile probe(program_.file("chk.tmp"));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.close();
    EXPECT_EQ(chooseDataFolder(program_.path(), "TARNWICK", "Plexmont"),
              userData_.path() + "TARNWICK/Plexmont/");
    EXPECT_TRUE(QDir(userData_.path() + "TARNWICK/Plexmont").exists());
    EXPECT_TRUE(QFile::exists(program_.file("chk.tmp"))) << "someone else's file stays";
}

TEST(InstanceMarker, OtherProgramsSeeARunningInstance) {
    TempFolder runtime;
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const QString name = QStringLiteral("TARNWICK_Plexmont_test");
    EXPECT_FALSE(instanceMarkerHeld(name));
    holdInstanceMarker(name);
    // This process holds the marker itself, so the check has to notice a lock of its own process
    // too.
    EXPECT_TRUE(instanceMarkerHeld(name));
    // A second instance takes the same shared lock without trouble.
    holdInstanceMarker(name);
    EXPECT_TRUE(QFile::exists(runtime.file(name + ".lock")));
    qputenv("XDG_RUNTIME_DIR", previous);
}

} // namespace
} // namespace plexmont
