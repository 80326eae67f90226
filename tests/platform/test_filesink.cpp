// The file sink: whole writes, the first failure kept, and no unfinished file left behind.
#include "platform/filesink.h"
#include "testpaths.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexmont {
namespace {

using test::TempFolder;

QByteArray textOf(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives a marker text, so a missing file never passes for an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

TEST(FileSink, WritesEveryPieceInOrderAndKeepsAFinishedFile) {
    TempFolder folder;
    const QString path = folder.file("out.bin");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older and longer content");
    }
    // 3 * 1024 * 1024 + 7 is 3145735 bytes; should a write take only a part of them, the
    // comparison at the end shows it.
    const QByteArray large(3 * 1024 * 1024 + 7, 'L');
    char first[] = "first ";
    char empty[] = "";
    char last[] = " last";
    // iov_base points to non-const memory, hence the char arrays and the const_cast. The empty
    // piece stands in the middle so that the pieces after it must still be written: the 5 bytes of
    // "head " and 6 + 0 + 3145735 + 5 here make a file of 3145751.
    const iovec pieces[] = {
        {first, 6},
        {empty, 0},
        {const_cast<char*>(large.data()), static_cast<std::size_t>(large.size())},
        {last, 5}};
    {
        FileSink sink(path);
        ASSERT_TRUE(sink.created());
        EXPECT_TRUE(sink.write("head ", 5));
        EXPECT_TRUE(sink.write(pieces));
        EXPECT_TRUE(sink.finish());
        EXPECT_EQ(sink.error(), 0);
        EXPECT_FALSE(sink.write("late", 4)) << "nothing is written after the close";
    }
    EXPECT_EQ(textOf(path), "head first " + large + " last");
}

TEST(FileSink, AnUnfinishedFileIsRemovedUnlessItIsToBeKept) {
    TempFolder folder;
    {
        // Neither sink in this test calls finish(), so the destructor is what drops or keeps the
        // file, and the entries are read only after both scopes have ended.
        FileSink sink(folder.file("dropped.bin"));
        EXPECT_TRUE(sink.write("part", 4));
    }
    {
        FileSink sink(folder.file("kept.bin"), FileSink::Access::WriteOnly,
                      FileSink::Leftover::Keep);
        EXPECT_TRUE(sink.write("part", 4));
    }
    EXPECT_EQ(folder.entries(), QStringList{"kept.bin"});
    EXPECT_EQ(textOf(folder.file("kept.bin")), "part");
}

// "/proc/self/fd/N" reopens a file someone else holds open, perhaps one without a name: it is
// emptied on the way in and, left unfinished, emptied again, but never removed.
TEST(FileSink, AFileNamedByItsDescriptorIsEmptiedNotRemoved) {
    TempFolder folder;
    const QByteArray held = QFile::encodeName(folder.file("held.bin"));
    const int fd = ::open(held.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "old content", 11), 11);
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    struct stat info {};
    // The finished pass comes first and leaves "new", so both passes have old content to empty: 11
    // bytes, then 3.
    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished);
        {
            FileSink sink(path);
            ASSERT_TRUE(sink.created());
            // The first descriptor refers to the same file as the sink, so the size shows the
            // emptying before anything is written.
            ASSERT_EQ(::fstat(fd, &info), 0);
            EXPECT_EQ(info.st_size, 0) << "the old content stayed";
            EXPECT_TRUE(sink.write("new", 3));
            if (finished) {
                EXPECT_TRUE(sink.finish());
            }
        }
        EXPECT_EQ(folder.entries(), QStringList{"held.bin"});
        EXPECT_EQ(textOf(folder.file("held.bin")), finished ? "new" : "");
    }
    ::close(fd);
}

TEST(FileSink, AFileThatCannotBeMadeSaysWhy) {
    TempFolder folder;
    FileSink sink(folder.file("no such folder/out.bin"));
    EXPECT_FALSE(sink.created());
    EXPECT_EQ(sink.error(), ENOENT);
    // Neither call may put an error of its own in place of ENOENT.
    EXPECT_FALSE(sink.write("x", 1));
    EXPECT_FALSE(sink.finish());
    EXPECT_EQ(sink.error(), ENOENT) << "the first failure is the one kept";
}

// /dev/full takes no byte, as a full disk: the link to it goes, the device stays.
TEST(FileSink, AFullDiskIsKeptAsTheFirstFailure) {
    if (!QFileInfo::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    TempFolder folder;
    const QString path = folder.file("full.bin");
    // The sink opens the device through this link, so creation succeeds and the first write is
    // what fails.
    ASSERT_TRUE(QFile::link("/dev/full", path));
    {
        FileSink sink(path);
        ASSERT_TRUE(sink.created());
        EXPECT_FALSE(sink.write("bytes", 5));
        EXPECT_EQ(sink.error(), ENOSPC);
        EXPECT_FALSE(sink.write("more", 4));
        EXPECT_FALSE(sink.finish());
        EXPECT_EQ(sink.error(), ENOSPC);
    }
    EXPECT_EQ(folder.entries(), QStringList{});
    EXPECT_TRUE(QFileInfo::exists("/dev/full"));
}

// A pipe at the name is written to, never removed.
TEST(FileSink, APipeAtTheNameIsNeverRemoved) {
    TempFolder folder;
    const QString path = folder.file("pipe");
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    // The reader must come first: opening a pipe for writing waits for a reader, or fails with
    // ENXIO when non-blocking. O_NONBLOCK lets the reader itself open while there is no writer.
    const int reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    {
        // finish() is left out here: by default an unfinished regular file is removed, so the pipe
        // has to be told apart from one.
        FileSink sink(path);
        ASSERT_TRUE(sink.created());
        EXPECT_TRUE(sink.write("through", 7));
    }
    char received[16] = {};
    EXPECT_EQ(::read(reader, received, sizeof received), 7);
    ::close(reader);
    struct stat info {};
    ASSERT_EQ(::lstat(name.constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

} // namespace
} // namespace plexmont
