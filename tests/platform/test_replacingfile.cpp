// ReplacingFile on its own, with an unnamed new file and with a named one: what the replaced file
// keeps, where links lead, which names and results it refuses, a stop in the middle of putting
// the file in place, and the leftovers of killed runs that a save removes.
#include "platform/filesink.h"
#include "platform/replacingfile.h"
#include "platform/stoprequest.h"
#include "platform/unfinishedoutput.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexmont {
namespace {

using test::TempFolder;
using NewFile = ReplacingFile::NewFile;

constexpr NewFile Kinds[] = {NewFile::Unnamed, NewFile::Named};

const char* nameOf(NewFile kind) {
    return kind == NewFile::Unnamed ? "unnamed" : "named";
}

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
void replace(const QString& output, const QByteArray& content, NewFile kind = NewFile::Unnamed) {
    ReplacingFile file(output, kind);
    writeText(file.temporaryPath(), content);
    file.commit();
}

// The folder a new file is in, also for an unnamed one: its link in /proc says
// "FOLDER/#INODE (deleted)".
QString folderOf(const QString& path) {
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length =
        ::readlink(QFile::encodeName(path).constData(), target.data(), target.size() - 1);
    const QString file = length > 0 ? QFile::decodeName(QByteArray(target.data(), length)) : path;
    return QFileInfo(file).absolutePath();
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
    const Umask mask(027);
    for (const NewFile kind : Kinds) {
        SCOPED_TRACE(nameOf(kind));
        TempFolder folder;
        for (const mode_t mode : {mode_t{0640}, mode_t{0755}, mode_t{0600}}) {
            SCOPED_TRACE(mode);
            const QString output = folder.file(QStringLiteral("kept.png"));
            writeText(output, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(output).constData(), mode), 0);
            replace(output, "new", kind);
            EXPECT_EQ(textOf(output), "new");
            EXPECT_EQ(modeOf(output), mode);
        }
        const QString fresh = folder.file(QStringLiteral("fresh.png"));
        replace(fresh, "new", kind);
        EXPECT_EQ(modeOf(fresh), mode_t{0640});
        EXPECT_EQ(folder.entries(), (QStringList{"fresh.png", "kept.png"}));
    }
}

// Until commit() the folder shows nothing new, hidden files included; a run killed meanwhile
// leaves nothing.
TEST(ReplacingFile, AnUnnamedFileIsSeenNowhereUntilItIsInPlace) {
    TempFolder folder;
    const QString output = folder.file("picture.png");
    writeText(output, "old");
    ReplacingFile file(output);
    ASSERT_TRUE(file.temporaryPath().startsWith("/proc/self/fd/"))
        << "this file system makes no unnamed files: " << file.temporaryPath().toStdString();
    EXPECT_EQ(folderOf(file.temporaryPath()), QDir(folder.path()).absolutePath());
    {
        FileSink sink(file.temporaryPath());
        ASSERT_TRUE(sink.write("new", 3));
        EXPECT_EQ(folder.entries(), QStringList{"picture.png"});
        ASSERT_TRUE(sink.finish());
    }
    EXPECT_EQ(folder.entries(), QStringList{"picture.png"});
    EXPECT_EQ(textOf(output), "old");
    file.commit();
    EXPECT_EQ(folder.entries(), QStringList{"picture.png"});
    EXPECT_EQ(textOf(output), "new");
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
        EXPECT_EQ(folderOf(file.temporaryPath()), QFileInfo(folder.file("real")).absoluteFilePath())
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

// The name a new file gets is longer than the output's; a name at the file system's limit still
// gets its new file beside it, a named one with the extension last.
TEST(ReplacingFile, NamesAtTheLengthLimitAreReplaced) {
    for (const NewFile kind : Kinds) {
        SCOPED_TRACE(nameOf(kind));
        TempFolder folder;
        for (const int length : {190, 200, 238, 255}) {
            SCOPED_TRACE(length);
            const QString name = QString(length - 4, QLatin1Char('n')) + QStringLiteral(".png");
            const QString output = folder.file(name);
            writeText(output, "old");
            {
                ReplacingFile file(output, kind);
                if (kind == NewFile::Named) {
                    EXPECT_TRUE(QFileInfo(file.temporaryPath()).fileName().endsWith(".png"));
                }
                writeText(file.temporaryPath(), "new");
                file.commit();
            }
            EXPECT_EQ(textOf(output), "new");
            EXPECT_EQ(folder.entries(), QStringList{name});
            QFile::remove(output);
        }
    }
}

// Nothing written, or a writer that failed half-way (its sink removes a named file and empties
// an unnamed one): refused, and nothing stays behind.
TEST(ReplacingFile, AnEmptyOrUnfinishedResultIsRefusedAndTheOldFileStays) {
    for (const NewFile kind : Kinds) {
        for (const bool unfinished : {false, true}) {
            SCOPED_TRACE(std::string(nameOf(kind)) + (unfinished ? ", unfinished" : ", empty"));
            TempFolder folder;
            const QString output = folder.file("picture.gif");
            writeText(output, "old");
            {
                ReplacingFile file(output, kind);
                if (unfinished) {
                    FileSink sink(file.temporaryPath());
                    ASSERT_TRUE(sink.write("part", 4));
                }
                try {
                    file.commit();
                    FAIL() << "an empty or unfinished file was put in place";
                } catch (const ReplaceError& error) {
                    EXPECT_EQ(std::string(error.what()),
                              "Cannot save \"" + output.toStdString() +
                                  "\": nothing was written to the new file.");
                }
            }
            EXPECT_EQ(textOf(output), "old");
            EXPECT_EQ(folder.entries(), QStringList{"picture.gif"});
        }
    }
}

// A stop that comes while the new file is put in place leaves the old one: the rename happens
// only with the clean-up list held, and not at all once a stop has begun.
TEST(ReplacingFile, AStopDuringTheCommitLeavesTheTargetUntouched) {
    for (const NewFile kind : Kinds) {
        SCOPED_TRACE(nameOf(kind));
        TempFolder folder;
        const QString output = folder.file("picture.tif");
        writeText(output, "old");
        {
            ReplacingFile file(output, kind);
            writeText(file.temporaryPath(), "new");
            requestCancel();
            EXPECT_THROW(file.commit(), JobStopped);
            clearCancel();
        }
        EXPECT_EQ(textOf(output), "old");
        EXPECT_EQ(folder.entries(), QStringList{"picture.tif"});

        requestCancel();
        EXPECT_THROW(ReplacingFile(output, kind), JobStopped)
            << "no new file once a stop has begun";
        clearCancel();
        EXPECT_EQ(folder.entries(), QStringList{"picture.tif"});
    }
}

// Whatever name a new file is given, a leftover of it is known as one.
TEST(ReplacingFile, EveryNameOfANewFileIsKnownAsAnUnfinishedOutput) {
    for (const QString& output :
         {QStringLiteral("x.png"), QStringLiteral(".hidden"), QStringLiteral("no extension"),
          QStringLiteral("x.plexmont-abc123"), QStringLiteral("a.") + QString(250, 'e'),
          QString(251, 'n') + QStringLiteral(".png")}) {
        SCOPED_TRACE(output.toStdString());
        int suffixLength = 0;
        QByteArray name = unfinishedOutputTemplate(output, &suffixLength);
        EXPECT_LE(name.size(), NAME_MAX);
        name.replace("XXXXXX", "a1B2c3");
        EXPECT_TRUE(isUnfinishedOutputName(name)) << name.toStdString();
    }
}

// What a run killed while writing under a marked name left is removed by the next save in the
// folder, be its new file unnamed or named; files of such a name that are being written, that are
// no regular file of this user, and every other name stay.
TEST(ReplacingFile, ASaveRemovesWhatKilledRunsLeftAndNothingElse) {
    for (const NewFile kind : Kinds) {
        SCOPED_TRACE(nameOf(kind));
        TempFolder folder;
        const QStringList left = {".old.png.plexmont-Ab12Cd.png", ".other.jpg.plexmont-000000.jpg",
                                  ".no extension.plexmont-zzzzzz"};
        QStringList kept = {".x.png-ABC123.png",
                            "x.plexmont-1.png",
                            ".x.png.plexmont-ABC12.png",
                            ".x.png.plexmont-ABC123.jpg",
                            ".busy.png.plexmont-Bu5y00.png",
                            "picture.png"};
        for (const QString& name : left + kept) {
            writeText(folder.file(name), "part");
        }
        // A save going on in another process holds the lock on its file.
        const int busy = ::open(QFile::encodeName(folder.file(".busy.png.plexmont-Bu5y00.png")),
                                O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(busy, LOCK_EX), 0);
        ASSERT_TRUE(QDir().mkdir(folder.file(".dir.png.plexmont-D1r000.png")));
        writeText(folder.file("target.txt"), "kept");
        ASSERT_TRUE(QFile::link("target.txt", folder.file(".link.png.plexmont-L1nk00.png")));
        kept << ".dir.png.plexmont-D1r000.png"
             << ".link.png.plexmont-L1nk00.png"
             << "target.txt";
        if (::geteuid() == 0) {
            const QString theirs = ".theirs.png.plexmont-Th0000.png";
            writeText(folder.file(theirs), "part");
            ASSERT_EQ(::chown(QFile::encodeName(folder.file(theirs)).constData(), 65534, 65534), 0);
            kept << theirs;
        }
        kept.sort();

        {
            // A save under way beside it, in this process, keeps its own new file.
            ReplacingFile running(folder.file("running.png"), NewFile::Named);
            writeText(running.temporaryPath(), "running");
            replace(folder.file("picture.png"), "new", kind);
            EXPECT_TRUE(QFileInfo::exists(running.temporaryPath()));
            running.commit();
        }
        ::close(busy);
        kept << "running.png";
        kept.sort();
        EXPECT_EQ(folder.entries(), kept);
        EXPECT_EQ(textOf(folder.file("picture.png")), "new");
        EXPECT_EQ(textOf(folder.file("target.txt")), "kept");
    }
}

} // namespace
} // namespace plexmont
