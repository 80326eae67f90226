/*
 * Checks ScanFolder on real trees built in temporary folders: which names it takes, in what order,
 * and what it does with links, folders it cannot list and calls running at once. The order in
 * which a file system lists a folder cannot be written into a test, so a second walk of the same
 * tree through QDir supplies it. That walk does not enter links, so where pictures are reached
 * through links both sides are sorted first. The tree must not change between the scan and the
 * walk.
 */
#include "folderscan.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Readable failures: paths as text, not as bytes.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace plexmont {
namespace {

using test::TempFolder;

void makeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("not read by the scan");
}

// The target is stored as written and not checked: a relative one counts from the link's own
// folder, not from the working folder, and may lead to nothing.
void makeLink(const QString& target, const QString& link) {
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0)
        << link.toStdString() << ": " << std::strerror(errno);
}

// Every file of the tree, depth first in the order the file system lists each folder, as an
// independent listing (Qt's, unsorted) gives it. Links are not followed.
QStringList listing(const QString& folder) {
    QStringList paths;
    // Without Hidden the names that begin with a dot would be missing, and without System the
    // pipes and the links to nothing.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // The name is joined on directly, so folder must end in '/'; the recursive call below adds
        // it.
        const QString path = folder + entry.fileName();
        // isDir() follows links and is true for a link to a folder. Without the second test a link
        // upwards would lead this walk round in circles; with it, the link is listed as a plain
        // entry.
        if (entry.isDir() && !entry.isSymLink()) {
            paths += listing(path + QLatin1Char('/'));
        } else {
            paths += path;
        }
    }
    return paths;
}

// The given files of the tree (relative to root, which ends in '/') in listing order; the order
// the scan must produce when it takes exactly those.
QStringList inListingOrder(const QString& root, const QStringList& relative) {
    QStringList wanted;
    for (const QString& name : relative) {
        wanted += root + name;
    }
    QStringList ordered;
    for (const QString& path : listing(root)) {
        // Going through the tree and not through wanted is what gives the order. A wanted name
        // that is not in the tree leaves ordered shorter, which the check below reports.
        if (wanted.contains(path)) {
            ordered += path;
        }
    }
    EXPECT_EQ(ordered.size(), wanted.size()) << "a wanted file is missing from the tree";
    return ordered;
}

QStringList sorted(QStringList paths) {
    paths.sort();
    return paths;
}

QStringList under(const QString& root, const QStringList& relative) {
    QStringList paths;
    for (const QString& name : relative) {
        paths += root + name;
    }
    return paths;
}

TEST(ScanFolder, TakesPicturesOfTheFolderAndItsSubFoldersInListingOrder) {
    TempFolder temp;
    for (const char* name : {"a.png", "b.webp", "c.TXT", "sub/d.JPG"}) {
        makeFile(temp.file(QString::fromUtf8(name)));
    }
    EXPECT_EQ(ScanFolder(temp.path()), inListingOrder(temp.path(), {"a.png", "sub/d.JPG"}));
}

TEST(ScanFolder, TellsPicturesByTheEndOfTheNameInAnyCase) {
    TempFolder temp;
    const QStringList taken = {"a.jpg",      "b.JPEG", "c.Gif", "d.png",   "e.bmp",
                               "f.TiF",      "g.tiff", ".png",  "x.y.PNG", "album.png/inner.gif",
                               "no.webp.jpg"};
    // Near misses: "jpg" and "o_png" have no dot before the ending, "m.tiff " and "t.tiff." have
    // one character after it, and "k.png.txt" shows that only the last ending counts.
    const QStringList passedOver = {"h.webp",  "i.txt", "jpg",     "k.png.txt", "l.pngx",
                                    "m.tiff ", "n.jpe", "o_png",   "p.tif~",    "q.jfif",
                                    "r.tga",   "s.svg", "t.tiff.", "u.gi f"};
    for (const QString& name : taken + passedOver) {
        makeFile(temp.file(name));
    }
    // A pipe is no picture whatever its name; reading it for a header would never end.
    ASSERT_EQ(mkfifo(QFile::encodeName(temp.file("pipe.png")).constData(), 0600), 0);
    // A folder named like a picture is scanned, not taken.
    EXPECT_EQ(ScanFolder(temp.path()), inListingOrder(temp.path(), taken));
}

TEST(ScanFolder, TakesHiddenPicturesAndHiddenFolders) {
    TempFolder temp;
    const QStringList names = {".h.png", "shown.gif", ".hidden/e.jpg", ".hidden/.deeper/.f.bmp"};
    for (const QString& name : names) {
        makeFile(temp.file(name));
    }
    EXPECT_EQ(ScanFolder(temp.path()), inListingOrder(temp.path(), names));
}

TEST(ScanFolder, PutsEachSubFoldersPicturesWhereTheSubFolderWasMet) {
    TempFolder temp;
    // Made in name order: a file system that lists by age or hash then differs from a sort.
    const QStringList names = {"1.png",     "A/2.png", "A/B/3.png", "A/B/4.png", "A/C/5.png",
                               "A/6.png",   "D/7.png", "D/E/8.png", "F/G/9.png", "H.png",
                               "I/J/K.png", "L.png",   "M/N.png",   "O.png"};
    for (const QString& name : names) {
        makeFile(temp.file(name));
    }
    const QStringList result = ScanFolder(temp.path());
    EXPECT_EQ(result, inListingOrder(temp.path(), names));
    // Depth first means every folder's pictures stand together, its sub-folders' among them.
    for (const char* folder : {"A/", "A/B/", "D/", "I/"}) {
        // A folder's pictures stand together when the span from first to last holds no others.
        // "A/" has five: at positions 3 to 7 the span is 7 - 3 + 1 = 5, and a foreign picture
        // among them would make it 6. A folder missing from the result fails too, since the span
        // is then 1 and count is 0.
        qsizetype first = -1;
        qsizetype last = -1;
        qsizetype count = 0;
        for (qsizetype i = 0; i < result.size(); ++i) {
            if (result.at(i).startsWith(temp.path() + QString::fromUtf8(folder))) {
                first = first < 0 ? i : first;
                last = i;
                ++count;
            }
        }
        EXPECT_EQ(last - first + 1, count) << folder << " is split";
    }
}

TEST(ScanFolder, AddsASeparatorOnlyWhereTheFolderLacksOne) {
    TempFolder temp;
    makeFile(temp.file("sub/a.png"));
    const QString withSeparator = temp.path();
    // Relies on temp.path() ending in '/'. The results must begin with the folder as the caller
    // spelled it, with exactly one separator after it.
    const QString without = withSeparator.chopped(1);
    EXPECT_EQ(ScanFolder(withSeparator), QStringList{withSeparator + "sub/a.png"});
    EXPECT_EQ(ScanFolder(without), QStringList{without + "/sub/a.png"});
    EXPECT_EQ(ScanFolder(without + "/sub"), QStringList{without + "/sub/a.png"});
}

TEST(ScanFolder, KeepsNamesWithBlanksPercentQuotesAndOtherLetters) {
    TempFolder temp;
    const QStringList names = {
        "with blank.png",
        "100%.png",
        "%20%s%n.jpg",
        "it's \"quoted\".gif",
        QString::fromUtf8("Çağrı Ünlü 日本 ñ.jpeg"),
        QString::fromUtf8("sub folder ü %d 'x'/ä ö.TIF"),
        " leading and trailing .bmp",
    };
    for (const QString& name : names) {
        makeFile(temp.file(name));
    }
    const QStringList result = ScanFolder(temp.path());
    EXPECT_EQ(result, inListingOrder(temp.path(), names));
    for (const QString& path : result) {
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
}

TEST(ScanFolder, TakesNamesThatAreNoValidTextAsTheyDecode) {
    TempFolder temp;
    // The bytes ff and fe occur in no valid UTF-8, so the file is made with open() from raw bytes.
    // The decoded name need not encode back to the same bytes.
    const QByteArray raw = QFile::encodeName(temp.path()) + "bad \xff\xfe name.png";
    const int descriptor = open(raw.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0) << std::strerror(errno);
    close(descriptor);
    EXPECT_EQ(ScanFolder(temp.path()), QStringList{QFile::decodeName(raw)});
}

TEST(ScanFolder, EndsOnLinksBackIntoTheFoldersBeingScanned) {
    TempFolder temp;
    const QString root = temp.path();
    for (const char* name : {"a.png", "sub/b.png", "sub/deep/c.png", "A/x.png", "B/y.png"}) {
        makeFile(root + QString::fromUtf8(name));
    }
    // These four lead to the root or to "sub", which are being scanned when the link is met, so
    // they add nothing to the scan from the root.
    makeLink("..", root + "sub/loop");
    makeLink(".", root + "sub/self");
    makeLink("../..", root + "sub/deep/top");
    makeLink(root, root + "sub/deep/absolute");
    // Two folders linking to each other: each is followed from the other once, then ends.
    makeLink("../B", root + "A/toB");
    makeLink("../A", root + "B/toA");
    EXPECT_EQ(sorted(ScanFolder(root)),
              sorted(under(root, {"a.png", "sub/b.png", "sub/deep/c.png", "A/x.png", "A/toB/y.png",
                                  "B/y.png", "B/toA/x.png"})));
    // Started inside the loop, only the folders from "sub" down count as being scanned: the
    // links up lead to the top once along each path, which then passes over "sub" itself.
    QStringList fromSub = under(root, {"sub/b.png", "sub/deep/c.png"});
    // Each of the three ways up gives the same five pictures, so 2 + 3 * 5 = 17 paths are
    // expected: a folder is passed over only while it is itself being scanned, not because it was
    // scanned before.
    for (const char* up : {"sub/loop/", "sub/deep/top/", "sub/deep/absolute/"}) {
        fromSub += under(root + QString::fromUtf8(up),
                         {"a.png", "A/x.png", "A/toB/y.png", "B/y.png", "B/toA/x.png"});
    }
    EXPECT_EQ(sorted(ScanFolder(root + "sub")), sorted(fromSub));
}

TEST(ScanFolder, FollowsLinksOutOfTheTree) {
    TempFolder temp;
    const QString tree = temp.file("tree/");
    makeFile(temp.file("outside/o.png"));
    makeFile(temp.file("outside/inner/p.gif"));
    makeFile(tree + "t.png");
    makeLink(temp.file("outside"), tree + "absolute");
    makeLink("../outside", tree + "relative");
    makeLink("../outside/o.png", tree + "linked.jpg");
    // A link to nothing is still taken: the list shows it cannot be read rather than losing it.
    makeLink("../outside/gone.png", tree + "gone.png");
    // The link's own name decides, not its target's: this one leads to "o.png" and is still passed
    // over.
    makeLink("../outside/o.png", tree + "linked.txt");
    EXPECT_EQ(
        sorted(ScanFolder(tree)),
        sorted(under(tree, {"t.png", "absolute/o.png", "absolute/inner/p.gif", "relative/o.png",
                            "relative/inner/p.gif", "linked.jpg", "gone.png"})));
}

TEST(ScanFolder, FindsNothingWhereNoFolderCanBeListed) {
    TempFolder temp;
    makeFile(temp.file("a.png"));
    for (const QString& folder : {temp.file("missing"), temp.file("missing/"), temp.file("a.png"),
                                  temp.file("a.png/"), QString()}) {
        EXPECT_EQ(ScanFolder(folder), QStringList()) << folder.toStdString();
    }
}

// No value in paths means that the scan gave no usable result, and whyNot says why; an empty list
// in it is a real result.
struct UnprivilegedScan {
    std::optional<QStringList> paths;
    std::string whyNot;
};

// The scan run by a user whom permission bits stop. Root reads every folder whatever its bits,
// so as root the scan runs in a child process that has become the unprivileged "nobody".
UnprivilegedScan scanAsUnprivilegedUser(const QString& root, const QString& locked) {
    if (geteuid() != 0) {
        return {ScanFolder(root), {}};
    }
    int channel[2];
    if (pipe(channel) != 0) {
        return {std::nullopt, "no pipe"};
    }
    const pid_t child = fork();
    if (child < 0) {
        return {std::nullopt, "no child process"};
    }
    if (child == 0) {
        close(channel[0]);
        const gid_t nobodyGroup = 65534;
        const uid_t nobody = 65534;
        // The order matters: once setuid() has given up root, setgroups() and setgid() would be
        // refused.
        if (setgroups(0, nullptr) != 0 || setgid(nobodyGroup) != 0 || setuid(nobody) != 0) {
            _exit(2);
        }
        if (access(QFile::encodeName(root).constData(), R_OK | X_OK) != 0) {
            _exit(3);
        }
        // If the locked folder could still be read, the test would prove nothing, so this ends as
        // a failure and not as a skip.
        if (access(QFile::encodeName(locked).constData(), R_OK) == 0) {
            _exit(4);
        }
        const QByteArray result = ScanFolder(root).join(QLatin1Char('\n')).toUtf8();
        const auto size = static_cast<ssize_t>(result.size());
        // _exit() leaves out the exit handlers and buffered output copied from the parent. The
        // write waits while the pipe is full, until the parent has read.
        _exit(write(channel[1], result.constData(), static_cast<size_t>(size)) == size ? 0 : 5);
    }
    // As long as the parent holds this end open, read() below never reports the end of the data
    // and the loop would not finish.
    close(channel[1]);
    QByteArray result;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n > 0) {
            result.append(buffer, n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(channel[0]);
    int status = 0;
    // Only after the reading: a child with more to write than the pipe holds would wait for the
    // parent while the parent waited for it.
    waitpid(child, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    switch (code) {
    case 0:
        // Splitting an empty text gives one empty entry, not an empty list.
        return {result.isEmpty() ? QStringList()
                                 : QString::fromUtf8(result).split(QLatin1Char('\n')),
                {}};
    // Codes 2 and 3 tell of the machine and let the test skip; 4, 5 and death by a signal (-1)
    // reach the default and fail it.
    case 2:
        return {std::nullopt, "root here cannot become an unprivileged user"};
    case 3:
        return {std::nullopt, "the temporary folder is out of an unprivileged user's reach"};
    default:
        ADD_FAILURE() << "the unprivileged scan failed, exit status " << code;
        return {std::nullopt, "failed"};
    }
}

TEST(ScanFolder, PassesOverSubFoldersThatCannotBeListed) {
    TempFolder temp;
    const QString root = temp.path();
    // Pictures enough that some are listed before and some after the folders that fail.
    QStringList readable = {"open/d.png"};
    for (int i = 0; i < 20; ++i) {
        readable += QStringLiteral("p%1.png").arg(i);
    }
    for (const QString& name : readable + QStringList{"locked/b.png", "locked/deeper/c.png"}) {
        makeFile(root + name);
    }
    makeLink("locked", root + "toLocked");
    const QString locked = root + "locked";
    ASSERT_TRUE(QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther |
                                                QFile::ReadGroup | QFile::ExeGroup));
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0), 0);
    const UnprivilegedScan scan = scanAsUnprivilegedUser(root, locked);
    // Given back before the skip or the comparison can end the test, so that the temporary folder
    // can be emptied, and before inListingOrder() walks the tree.
    chmod(QFile::encodeName(locked).constData(), 0700);
    if (!scan.paths) {
        GTEST_SKIP() << scan.whyNot;
    }
    EXPECT_EQ(*scan.paths, inListingOrder(root, readable));
}

TEST(ScanFolder, ScansRunningAtOnceKeepTheirOwnResults) {
    TempFolder temp;
    const QString root = temp.path();
    for (int folder = 0; folder < 8; ++folder) {
        for (int file = 0; file < 8; ++file) {
            makeFile(root + QStringLiteral("f%1/g%1/%2.png").arg(folder).arg(file));
        }
        // Leads back to the root, which is being scanned, so the links add nothing and the total
        // stays 8 * 8 = 64.
        makeLink("../..", root + QStringLiteral("f%1/g%1/up").arg(folder));
    }
    const QStringList alone = ScanFolder(root);
    ASSERT_EQ(alone.size(), 64);
    // Sized before the threads start: each holds a reference to its own element, which growth
    // could invalidate.
    std::vector<QStringList> results(4);
    std::vector<std::thread> threads;
    for (QStringList& result : results) {
        threads.emplace_back([&root, &result] {
            for (int round = 0; round < 20; ++round) {
                result += ScanFolder(root);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const QStringList& result : results) {
        ASSERT_EQ(result.size(), 20 * alone.size());
        for (int round = 0; round < 20; ++round) {
            EXPECT_EQ(result.mid(round * alone.size(), alone.size()), alone);
        }
    }
}

} // namespace
} // namespace plexmont
