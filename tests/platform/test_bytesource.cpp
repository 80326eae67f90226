// The byte source: the same checked reads over a file and over memory, and why a file is refused.
#include "platform/bytereader.h"
#include "platform/bytesource.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace plexmont {
namespace {

using test::TempFolder;
using Bytes = std::vector<std::uint8_t>;

// Turns the outcome of opening into one number that a test can compare: the errno value inside the
// system_error that openFile throws, or 0 when the file opens.
int openError(const QString& path) {
    try {
        ByteSource::openFile(path);
    } catch (const std::system_error& error) {
        return error.code().value();
    }
    return 0;
}

TEST(ByteSource, FileAndMemoryGiveTheSameBytesAndRefuseTheSameRanges) {
    TempFolder folder;
    Bytes content(100000);
    for (std::size_t i = 0; i < content.size(); ++i) {
        // Without the i / 256 term the pattern would repeat every 256 bytes and a read from the
        // wrong block could pass. With it, byte 0 is 0 and byte 256 is 1792 + 1, kept as 1.
        content[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    QFile file(folder.file("data"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(content.data()), qint64(content.size()));
    file.close();

    const ByteSource fromFile = ByteSource::openFile(folder.file("data"));
    const ByteSource fromMemory(content);
    for (const ByteSource* source : {&fromFile, &fromMemory}) {
        EXPECT_EQ(source->size(), content.size());
        EXPECT_EQ(source->bytes(0, content.size()), content);
        EXPECT_EQ(source->bytes(99990, 10), Bytes(content.end() - 10, content.end()));
        EXPECT_TRUE(source->bytes(100000, 0).empty());
        // One byte too many at the end, an empty range past the end, one byte more than the whole,
        // and a sum that wraps: UINT64_MAX - 2 + 5 comes to 2, which a plain comparison with the
        // size would accept.
        const struct {
            std::uint64_t offset, count;
        } outside[] = {{99991, 10}, {100001, 0}, {0, 100001}, {UINT64_MAX - 2, 5}};
        for (const auto& range : outside) {
            EXPECT_THROW(source->bytes(range.offset, range.count), ByteRangeError)
                << range.offset << " + " << range.count;
        }
    }
}

// The file is cut from 4096 to 100 bytes while the source is open. What is left can still be read,
// but a range that fitted at opening must throw rather than come back short.
TEST(ByteSource, AFileThatBecomesShorterIsARangeError) {
    TempFolder folder;
    QFile file(folder.file("shrinks"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    const ByteSource source = ByteSource::openFile(folder.file("shrinks"));
    ASSERT_EQ(::truncate(QFile::encodeName(folder.file("shrinks")).constData(), 100), 0);
    EXPECT_EQ(source.bytes(0, 100), Bytes(100, 'x'));
    EXPECT_THROW(source.bytes(0, 4096), ByteRangeError);
}

// A pipe is refused at once rather than waited on.
TEST(ByteSource, OnlyARegularFileIsOpened) {
    TempFolder folder;
    ASSERT_TRUE(QDir().mkdir(folder.file("folder")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file("pipe")).constData(), 0600), 0);
    EXPECT_EQ(openError(folder.file("missing")), ENOENT);
    EXPECT_EQ(openError(QString()), ENOENT);
    EXPECT_EQ(openError(folder.file("folder")), EISDIR);
    // Nobody has the pipe open for writing, so an ordinary blocking open for reading would hang
    // the test here.
    EXPECT_EQ(openError(folder.file("pipe")), ENODATA);
}

} // namespace
} // namespace plexmont
