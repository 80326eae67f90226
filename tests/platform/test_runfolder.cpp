/*
 * Checks the life of a run's folder with real folders and locks: it is made under a prefix, locked
 * while the RunFolder lives, and removed with its contents by the destructor or by
 * stopcleanup::removeAll(). Making a RunFolder also removes what ended runs left, so old folders
 * and the lock on one of them are set up before it. FolderLock plays the other run; flock locks
 * belong to an open file description, so two opens conflict even within one process.
 */
#include "platform/runfolder.h"
#include "platform/stoprequest.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace plexmont {
namespace {

using test::TempFolder;

// Holds an exclusive lock on a folder, as a run going on beside us does.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : fd_(open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderLock() { close(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // LOCK_NB makes a lock held elsewhere come back as false at once instead of waiting. A folder
    // that could not be opened gives false too.
    bool take() { return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0; }

private:
    int fd_;
};

void makeFolderWithAFile(const QString& folder) {
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + "/row-0.bmp");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(RunFolder, IsLockedForTheRunAndGoesWithIt) {
    TempFolder data;
    QString path;
    {
        RunFolder run(data.path(), "combine-");
        ASSERT_TRUE(run.isValid()) << run.errorString().toStdString();
        path = run.path();
        EXPECT_TRUE(path.startsWith(data.file("combine-")) && path.endsWith('/'));
        makeFolderWithAFile(path);
        EXPECT_FALSE(FolderLock(path).take()) << "another run can see that this one goes on";
        // A missing folder would also have made take() fail, and this rules that out.
        EXPECT_TRUE(QDir(path).exists());
    }
    EXPECT_FALSE(QDir(path).exists());
    EXPECT_EQ(data.entries(), QStringList{});
}

TEST(RunFolder, RemovesTheFoldersOfEndedRunsOnly) {
    TempFolder data;
    TempFolder elsewhere;
    // The names that go are the prefix plus six letters or digits, one with ".removing" after
    // them; "abc" is too short and "my photos" has a space, so both stay.
    makeFolderWithAFile(data.file("combine-Ab12Cd"));          // a run killed outright
    makeFolderWithAFile(data.file("combine-Zz99Yy.removing")); // a stop that did not finish
    makeFolderWithAFile(data.file("combine-Held01"));          // a run going on
    makeFolderWithAFile(data.file("combine-my photos"));
    makeFolderWithAFile(data.file("combine-abc"));
    makeFolderWithAFile(data.file("other-Ab12Cd"));
    makeFolderWithAFile(elsewhere.file("target"));
    ASSERT_TRUE(QFile::link(elsewhere.file("target"), data.file("combine-Link01")));
    QFile plainFile(data.file("combine-File01"));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    FolderLock held(data.file("combine-Held01"));
    ASSERT_TRUE(held.take());

    RunFolder run(data.path(), "combine-");
    ASSERT_TRUE(run.isValid());
    QStringList left = data.entries();
    left.removeOne(QDir(run.path()).dirName());
    EXPECT_EQ(left, (QStringList{"combine-File01", "combine-Held01", "combine-Link01",
                                 "combine-abc", "combine-my photos", "other-Ab12Cd"}));
    EXPECT_TRUE(QFile::exists(data.file("combine-Held01/row-0.bmp")));
    EXPECT_TRUE(QFile::exists(elsewhere.file("target/row-0.bmp")));
}

TEST(RunFolder, AStopRemovesItWithWhatItHolds) {
    TempFolder data;
    RunFolder run(data.path(), "combine-");
    ASSERT_TRUE(run.isValid());
    makeFolderWithAFile(run.path() + "rows");
    // The object is still in scope, so its destructor later meets a folder that is already gone.
    stopcleanup::removeAll();
    EXPECT_EQ(data.entries(), QStringList{});
}

} // namespace
} // namespace plexmont
