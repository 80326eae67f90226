#include "heldjob.h"
#include "noisepicture.h"
#include "polling.h"
#include "processwatch.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexmont {
namespace {

using test::becomesTrue;
using test::processesNaming;
using test::TempFolder;
using namespace std::chrono_literals;

// plexmont-combine as it runs from its build folder, copied with its converter into the test's
// own folder: its data folder is then that folder, which nothing else shares. Every process the
// test starts names the test's folder on its command line.
class StoppingCombine : public testing::Test {
protected:
    StoppingCombine() {
        QDir().mkpath(programFolder() + "imagemagick");
        QDir().mkpath(outputFolder());
        const QString build = test::buildFolder() + "/";
        for (const QString name :
             {"plexmont-combine", "imagemagick/magick", "imagemagick/policy.xml"}) {
            EXPECT_TRUE(QFile::copy(build + name, programFolder() + name)) << name.toStdString();
            QFile::setPermissions(programFolder() + name, QFile::permissions(build + name));
        }
    }

    ~StoppingCombine() override {
        // Nothing the test started outlives it, even when it failed.
        for (const QString& process : processesNaming(QFile::encodeName(root_.path()))) {
            kill(process.section(':', 0, 0).toInt(), SIGKILL);
        }
    }

    QString programFolder() const { return root_.file("program/"); }
    QString outputFolder() const { return root_.file("out/"); }
    QString output() const { return outputFolder() + "joined.png"; }

    // Folders of temporary files in the data folder, including one a stop began to remove.
    QStringList runFolders() const {
        return QDir(programFolder()).entryList({"combine-*"}, QDir::Dirs | QDir::Hidden);
    }
    std::string runFolderNames() const { return runFolders().join(", ").toStdString(); }

    // Copies share the large picture written first.
    QString noise(const QString& name, int side = 3000) {
        const QString path = root_.file(name);
        if (side == 3000 && !largeNoise_.isEmpty()) {
            EXPECT_TRUE(QFile::copy(largeNoise_, path));
            return path;
        }
        EXPECT_TRUE(test::writeNoisePicture(path, side));
        if (side == 3000) {
            largeNoise_ = path;
        }
        return path;
    }

    // Starts the program, held at a step of its job when hold is given.
    void start(QProcess& program, const QStringList& pictures, const QString& out,
               const test::HeldJob* hold = nullptr) {
        start(program, pictures, out, hold != nullptr ? hold->variable() : QString());
    }
    void start(QProcess& program, const QStringList& pictures, const QString& out,
               const QString& holdVariable) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("PLEXMONT_HOLD");
        if (!holdVariable.isEmpty()) {
            environment.insert("PLEXMONT_HOLD", holdVariable);
        }
        program.setProcessEnvironment(environment);
        program.start(programFolder() + "plexmont-combine",
                      QStringList{"--output", out} + pictures);
        ASSERT_TRUE(program.waitForStarted(30000));
    }

    // Starts the program and returns once its job is held at the step; a job that ends first
    // fails the test with what it said.
    void startHeld(QProcess& program, test::HeldJob& hold, const QStringList& pictures,
                   const QString& out) {
        ASSERT_NO_FATAL_FAILURE(start(program, pictures, out, &hold));
        ASSERT_TRUE(hold.waitUntilHeld(180s, [&] { return program.state() == QProcess::Running; }))
            << "the job ended before its step: " << program.readAllStandardError().toStdString();
    }

    // What the program has open in folder, as /proc names it: an unnamed file is
    // "FOLDER/#INODE (deleted)".
    QStringList openIn(const QProcess& program, const QString& folder) const {
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(program.processId()));
        QStringList found;
        for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::System)) {
            char target[4096];
            const ssize_t length = readlink(QFile::encodeName(descriptors.filePath(fd)).constData(),
                                            target, sizeof target);
            const QString name =
                QFile::decodeName(QByteArray(target, std::max<ssize_t>(0, length)));
            if (name.startsWith(folder)) {
                found << name;
            }
        }
        return found;
    }
    QStringList openInOutputFolder(const QProcess& program) const {
        return openIn(program, outputFolder());
    }
    // The files without a name that the program has open in folder, each once.
    QStringList unnamedIn(const QProcess& program, const QString& folder) const {
        QStringList unnamed = openIn(program, folder).filter(" (deleted)");
        unnamed.removeDuplicates();
        return unnamed;
    }

    // Everything in the output folder, hidden names included.
    std::string outputFolderEntries() const {
        return QDir(outputFolder())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
            .join(", ")
            .toStdString();
    }

    // Four pictures of 3000 x 3000, 108 megapixels: more than the join keeps in memory, so that
    // some wait for the writer parked in files.
    QStringList largePictures() {
        QStringList pictures;
        for (int k = 0; k < 4; ++k) {
            pictures << noise(QStringLiteral("large %1.miff").arg(k));
        }
        return pictures;
    }

    QString pipe() const { return root_.file("hold"); }

    bool converterRuns() const {
        return !processesNaming(QFile::encodeName(programFolder() + "imagemagick/")).isEmpty();
    }

    // Sends signal and checks that the program ended as a stopped run must: with 128 + the
    // signal, one line on standard error, nothing left behind, the old output untouched.
    void stopAndCheck(QProcess& program, int signal, const char* name, const QByteArray& old) {
        ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), signal), 0);
        ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 128 + signal);
        // Progress goes to standard error too; the stop says so once, last.
        const QString said = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_TRUE(said.endsWith(QStringLiteral("\nplexmont-combine: stopped by %1\n").arg(name)))
            << said.toStdString();
        EXPECT_EQ(said.count("plexmont-combine:"), 1) << said.toStdString();
        EXPECT_EQ(runFolderNames(), "");
        EXPECT_EQ(outputFolderEntries(), "joined.png");
        QFile kept(output());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), old) << "the old output was changed";
        EXPECT_TRUE(becomesTrue([&] { return !converterRuns(); }, 60s))
            << processesNaming(QFile::encodeName(root_.path())).join('\n').toStdString();
    }

    QByteArray writeOldOutput() {
        const QByteArray old = "the picture the user had before";
        QFile file(output());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
        return old;
    }

    TempFolder root_;

private:
    QString largeNoise_;
};

// Held once its first picture is loaded, while the others are converted ahead, the job has its
// run folder; a signal removes it. A picture that is a pipe nobody writes to does not hold the
// stop.
TEST_F(StoppingCombine, ASignalWhileLoadingEndsTheRunAndLeavesNoConverter) {
    const struct {
        int signal;
        const char* name;
        bool withFifo;
    } cases[] = {{SIGTERM, "SIGTERM", false}, {SIGINT, "SIGINT", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray old = writeOldOutput();
        QStringList pictures;
        for (int k = 0; k < 4; ++k) {
            pictures << noise(QStringLiteral("%1 noise %2.miff").arg(c.name).arg(k));
        }
        if (c.withFifo) {
            ASSERT_EQ(mkfifo(QFile::encodeName(root_.file("pipe.miff")).constData(), 0600), 0);
            pictures.insert(1, root_.file("pipe.miff"));
        }
        test::HeldJob hold("loaded", pipe());
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(startHeld(program, hold, pictures, output()));
        ASSERT_EQ(runFolders().size(), 1) << runFolderNames();
        stopAndCheck(program, c.signal, c.name, old);
        QFile::remove(root_.file("pipe.miff"));
    }
}

// Held while the output's new file is being written: the file has no name, and the stop leaves
// the old output as it was.
TEST_F(StoppingCombine, ASignalWhileWritingLeavesTheOldOutput) {
    const QByteArray old = writeOldOutput();
    test::HeldJob hold("writing", pipe());
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(
        startHeld(program, hold, {noise("a.miff", 1200), noise("b.miff", 1200)}, output()));
    EXPECT_EQ(unnamedIn(program, outputFolder()).size(), 1)
        << openInOutputFolder(program).join(", ").toStdString();
    EXPECT_EQ(outputFolderEntries(), "joined.png") << "the new file has a name while it is written";
    stopAndCheck(program, SIGTERM, "SIGTERM", old);
}

// A run killed outright cannot clean up: while the pictures wait for the writer they have no
// names, nor has the new file while it is saved. The old output is only ever replaced by a
// complete new file, and the next run saves into the same folder.
TEST_F(StoppingCombine, AKillWhileLoadingOrWritingLeavesNothingBehind) {
    const QStringList grid = QStringList{"--layout", "grid", "--per-row", "2"} + largePictures();
    const QString small = noise("small.miff", 20);
    for (const char* step : {"loaded", "writing"}) {
        SCOPED_TRACE(step);
        const bool writing = std::string(step) == "writing";
        const QByteArray old = writeOldOutput();
        test::HeldJob hold(step, pipe());
        QProcess program;
        ASSERT_NO_FATAL_FAILURE(startHeld(program, hold, grid, output()));
        EXPECT_EQ(outputFolderEntries(), "joined.png")
            << "the new file has a name while it is written";
        EXPECT_EQ(unnamedIn(program, outputFolder()).size(), writing ? 1 : 0)
            << openInOutputFolder(program).join(", ").toStdString();
        if (writing) {
            // The pictures past what the join keeps in memory wait in unnamed files.
            EXPECT_GE(unnamedIn(program, programFolder() + "combine-").size(), 1)
                << openIn(program, programFolder()).join(", ").toStdString();
        }
        ASSERT_EQ(kill(static_cast<pid_t>(program.processId()), SIGKILL), 0);
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(outputFolderEntries(), "joined.png");
        QFile kept(output());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), old) << "the old output was changed";
        kept.close();
        EXPECT_TRUE(becomesTrue([&] { return !converterRuns(); }, 60s))
            << "a converter outlived the killed program";

        QProcess next;
        start(next, {small}, output());
        ASSERT_TRUE(next.waitForFinished(60000));
        EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
        EXPECT_EQ(outputFolderEntries(), "joined.png");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_NE(kept.readAll(), old) << "the next run did not save";
        EXPECT_EQ(runFolderNames(), "") << "the killed run's folder stayed";
    }
}

// A run killed outright leaves its folder and can do nothing about it; the next run removes it,
// but not the folder of a run going on beside it.
TEST_F(StoppingCombine, TheNextRunRemovesTheFolderOfAKilledRunOnly) {
    const QString small = noise("small.miff", 20);
    QStringList pictures;
    for (int k = 0; k < 4; ++k) {
        pictures << noise(QStringLiteral("noise %1.miff").arg(k), 200);
    }
    // Starts a run held at its first picture and returns the name of the folder it made.
    const auto startHeldRun = [&](QProcess& program, test::HeldJob& hold) {
        const QStringList before = runFolders();
        startHeld(program, hold, pictures, output());
        QStringList made = runFolders();
        for (const QString& name : before) {
            made.removeOne(name);
        }
        EXPECT_EQ(made.size(), 1) << runFolderNames();
        return made.value(0);
    };

    test::HeldJob killedHold("loaded", root_.file("hold killed"));
    QProcess killed;
    const QString left = startHeldRun(killed, killedHold);
    ASSERT_FALSE(left.isEmpty());
    kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(60000));
    EXPECT_TRUE(becomesTrue([&] { return !converterRuns(); }, 60s))
        << "converters outlive a killed program: "
        << processesNaming(QFile::encodeName(root_.path())).join('\n').toStdString();
    ASSERT_EQ(runFolderNames(), left.toStdString());

    test::HeldJob runningHold("loaded", root_.file("hold running"));
    QProcess running;
    const QString held = startHeldRun(running, runningHold);
    EXPECT_EQ(runFolderNames(), held.toStdString())
        << "the folder of the killed run is still there";
    QProcess next;
    start(next, {small}, outputFolder() + "small.bmp");
    ASSERT_TRUE(next.waitForFinished(60000));
    EXPECT_EQ(next.exitCode(), 0) << next.readAll().toStdString();
    ASSERT_EQ(running.state(), QProcess::Running);
    EXPECT_EQ(runFolderNames(), held.toStdString()) << "the folder of a run going on was taken";
    kill(static_cast<pid_t>(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(60000));
    EXPECT_EQ(running.exitCode(), 128 + SIGTERM);
    EXPECT_EQ(runFolderNames(), "");
}

// The hold waits only on a named pipe, at a step it knows: a variable naming anything else, a
// device that never ends among them, lets the job run to its end.
TEST_F(StoppingCombine, AHoldOnAnythingButAPipeAtAKnownStepChangesNothing) {
    const QString picture = noise("small.miff", 20);
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe()).constData(), 0600), 0);
    for (const QString& variable :
         QStringList{"loaded:/dev/zero", "writing:/dev/zero", "writing:" + picture,
                     "loaded:" + root_.path(), "loaded:" + root_.file("missing"), "later:" + pipe(),
                     "loaded" + pipe(), QString("loaded:")}) {
        SCOPED_TRACE(variable.toStdString());
        QFile::remove(output());
        QProcess program;
        start(program, {picture}, output(), variable);
        ASSERT_TRUE(program.waitForFinished(60000)) << "the job was held";
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        EXPECT_TRUE(QFileInfo(output()).size() > 0);
    }
}

} // namespace
} // namespace plexmont
