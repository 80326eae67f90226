// ReplacingFile on its own: what the replaced file keeps, where links lead, which names and
// results it refuses, and a stop in the middle of putting the file in place.
#include "platform/replacingfile.h"
#include "platform/stoprequest.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace plexmont {
namespace {

using test::TempFolder;

void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

QByteArray textOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// Writes the new content into the temporary file and puts it in place.
void replace(const QString& output, const QByteArray& content) {
    ReplacingFile file(output);
    writeText(file.temporaryPath(), content);
    file.commit();
}

// The umask of the test, changed for one test and put back.
class Umask {
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }

private:
    mode_t saved_;
};

TEST(ReplacingFile, TheReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
    TempFolder folder;
    const Umask mask(027);
    for (const mode_t mode : {mode_t{0640}, mode_t{0755}, mode_t{0600}}) {
        SCOPED_TRACE(mode);
        const QString output = folder.file(QStringLiteral("kept.png"));
        writeText(output, "old");
        ASSERT_EQ(::chmod(QFile::encodeName(output).constData(), mode), 0);
        replace(output, "new");
        EXPECT_EQ(textOf(output), "new");
        EXPECT_EQ(modeOf(output), mode);
    }
    const QString fresh = folder.file(QStringLiteral("fresh.png"));
    replace(fresh, "new");
    EXPECT_EQ(modeOf(fresh), mode_t{0640});
    EXPECT_EQ(folder.entries(), (QStringList{"fresh.png", "kept.png"}));
}

TEST(ReplacingFile, AChainOfLinksIsFollowedAndALoopRefused) {
    TempFolder folder;
    ASSERT_TRUE(QDir().mkdir(folder.file("real")));
    writeText(folder.file("real/picture.png"), "old");
    // Relative targets are taken from the folder of each link.
    ASSERT_TRUE(QFile::link("real/picture.png", folder.file("second.png")));
    ASSERT_TRUE(QFile::link("second.png", folder.file("first.png")));
    {
        ReplacingFile file(folder.file("first.png"));
        EXPECT_EQ(file.target(), QFileInfo(folder.file("real/picture.png")).absoluteFilePath());
        EXPECT_EQ(QFileInfo(file.temporaryPath()).absolutePath(),
                  QFileInfo(folder.file("real")).absoluteFilePath())
            << "the new file is made beside the file it replaces";
        writeText(file.temporaryPath(), "new");
        file.commit();
    }
    EXPECT_EQ(textOf(folder.file("real/picture.png")), "new");
    EXPECT_TRUE(QFileInfo(folder.file("first.png")).isSymLink());
    EXPECT_TRUE(QFileInfo(folder.file("second.png")).isSymLink());

    ASSERT_TRUE(QFile::link("loop b.png", folder.file("loop a.png")));
    ASSERT_TRUE(QFile::link("loop a.png", folder.file("loop b.png")));
    try {
        ReplacingFile file(folder.file("loop a.png"));
        FAIL() << "a loop of links was taken";
    } catch (const ReplaceError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot save \"" +
                                                 folder.file("loop a.png").toStdString() +
                                                 "\": it is a chain of too many links.");
    }
    EXPECT_EQ(QDir(folder.file("real")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"picture.png"});
}

// The hidden temporary name is longer than the output's; a name at the file system's limit still
// gets its new file beside it.
TEST(ReplacingFile, NamesAtTheLengthLimitAreReplaced) {
    TempFolder folder;
    for (const int length : {190, 200, 255}) {
        SCOPED_TRACE(length);
        const QString name = QString(length - 4, QLatin1Char('n')) + QStringLiteral(".png");
        const QString output = folder.file(name);
        writeText(output, "old");
        {
            ReplacingFile file(output);
            EXPECT_TRUE(QFileInfo(file.temporaryPath()).fileName().endsWith(".png"));
            writeText(file.temporaryPath(), "new");
            file.commit();
        }
        EXPECT_EQ(textOf(output), "new");
        EXPECT_EQ(folder.entries(), QStringList{name});
        QFile::remove(output);
    }
}

TEST(ReplacingFile, AnEmptyResultIsRefusedAndTheOldFileStays) {
    TempFolder folder;
    const QString output = folder.file("picture.gif");
    writeText(output, "old");
    {
        ReplacingFile file(output);
        try {
            file.commit();
            FAIL() << "an empty file was put in place";
        } catch (const ReplaceError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot save \"" + output.toStdString() +
                                                     "\": nothing was written to the new file.");
        }
    }
    EXPECT_EQ(textOf(output), "old");
    EXPECT_EQ(folder.entries(), QStringList{"picture.gif"});
}

// A stop that comes while the new file is put in place leaves the old one: the rename happens
// only with the clean-up list held, and not at all once a stop has begun.
TEST(ReplacingFile, AStopDuringTheCommitLeavesTheTargetUntouched) {
    TempFolder folder;
    const QString output = folder.file("picture.tif");
    writeText(output, "old");
    {
        ReplacingFile file(output);
        writeText(file.temporaryPath(), "new");
        requestCancel();
        EXPECT_THROW(file.commit(), JobStopped);
        clearCancel();
    }
    EXPECT_EQ(textOf(output), "old");
    EXPECT_EQ(folder.entries(), QStringList{"picture.tif"});

    requestCancel();
    EXPECT_THROW(ReplacingFile{output}, JobStopped) << "no new file once a stop has begun";
    clearCancel();
    EXPECT_EQ(folder.entries(), QStringList{"picture.tif"});
}

} // namespace
} // namespace plexmont
