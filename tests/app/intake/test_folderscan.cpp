/*
 * Builds small folder trees on disk and compares what the scan returns with the expected paths,
 * which begin with the folder's own path. The first half fixes which names count as pictures and
 * in which order they come, with the name comparison also tested on its own. The second half
 * covers links, loops, folders that cannot be read and scans running in parallel. Files are mostly
 * created in a shuffled order, so that a correct result cannot come from the order in which the
 * file system lists them.
 */
#include "app/imagelist/naturalorder.h"
#include "app/intake/folderscan.h"
#include "testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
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
    // Creates the parent folders first, so a test can name a file deep in a tree that does not
    // exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("not read by the scan");
}

// The target is stored as given. A relative one is resolved from the folder that holds the link,
// and nothing requires it to exist, which the tests use for links to nothing.
void makeLink(const QString& target, const QString& link) {
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0)
        << link.toStdString() << ": " << std::strerror(errno);
}

// For tests where just the set of paths matters: both sides are put into plain string order before
// they are compared.
QStringList sorted(QStringList paths) {
    paths.sort();
    return paths;
}

// The names are appended directly, so the root has to end in a separator, as the temporary
// folder's path does.
QStringList under(const QString& root, const QStringList& relative) {
    QStringList paths;
    for (const QString& name : relative) {
        paths += root + name;
    }
    return paths;
}

TEST(ScanFolder, TakesPicturesOfTheFolderAndItsSubFolders) {
    TempFolder temp;
    for (const char* name : {"a.png", "b.webp", "c.TXT", "sub/d.JPG"}) {
        makeFile(temp.file(QString::fromUtf8(name)));
    }
    EXPECT_EQ(scanFolder(temp.path()), under(temp.path(), {"a.png", "sub/d.JPG"}));
}

// Made in an order of their own: tmpfs lists the newest first, ext4 by a hash of the name.
void makeFilesShuffled(const QString& root, QStringList names) {
    // The fixed seed gives the same sequence of creation for the same names, so a failure can be
    // repeated.
    std::shuffle(names.begin(), names.end(), std::mt19937(20261216));
    for (const QString& name : names) {
        makeFile(root + name);
    }
}

TEST(ScanFolder, ListsNumberedNamesByTheirNumbers) {
    TempFolder temp;
    QStringList numbered;
    for (int i = 1; i <= 20; ++i) {
        numbered += QStringLiteral("img%1.png").arg(i);
    }
    makeFilesShuffled(temp.path(), numbered);
    // Plain string order would put img10.png before img2.png; the expected list is the counting
    // order.
    EXPECT_EQ(scanFolder(temp.path()), under(temp.path(), numbered));
}

TEST(ScanFolder, ListsFilesAndSubFoldersInOneOrderWithoutRegardToCase) {
    TempFolder temp;
    // "C" is shorter than "c.png", which stops before "C2" as '.' comes before '2'.
    const QStringList ordered = {"A.png",       "b.png",       "C/c9/x.png", "C/C9.png",
                                 "C/c10.png",   "c.png",       "C2/z.png",   "d.PNG",
                                 "sub/a/1.png", "sub/B/2.png", "sub/b0.png"};
    makeFilesShuffled(temp.path(), ordered);
    EXPECT_EQ(scanFolder(temp.path()), under(temp.path(), ordered));
}

// Names in the order they must come, each one before every later one.
TEST(NaturalNameLess, OrdersNamesAsFileManagersShowThem) {
    // Some literals are split in two because a hexadecimal escape takes in every hex digit that
    // follows, and the letters b and c would become part of the byte before them.
    const std::vector<std::string> ordered = {
        "",
        " x",
        "!",
        "0",
        "001", // equal numbers: the names' bytes decide
        "01",
        "1",
        "2",
        "9",
        "10",
        "099",
        "99",
        "100",
        "18446744073709551615",
        "18446744073709551616", // beyond 64 bits
        "100000000000000000000000000000",
        "A", // equal but for case: the bytes decide, upper case first
        "a",
        "a01",
        "a1",
        "a2",
        "a10",
        "B",
        "b",
        "img.png", // '.' comes before the digits
        "img2.png",
        "img10.png",
        "Img11.png",
        "img11.png",
        "img11b.png",
        "z",
        "\xc3\x84", // A with diaeresis folds to the small one
        "\xc3\xa4",
        "\xc3\xa9"
        "b",
        "\xc3\x89"
        "c", // E with acute, folded, then "c"
        "\xe6\x97\xa5",
        "\xc3", // cut UTF-8 sequences and stray bytes come after every character
        "\xff",
    };
    // Tests all pairs, not just neighbours, and in both directions, so the comparison is also
    // checked for being transitive over these names. No name may come before itself, which
    // std::sort relies on.
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        EXPECT_FALSE(naturalNameLess(ordered[i], ordered[i])) << ordered[i];
        for (std::size_t j = i + 1; j < ordered.size(); ++j) {
            EXPECT_TRUE(naturalNameLess(ordered[i], ordered[j]))
                << '"' << ordered[i] << "\" before \"" << ordered[j] << '"';
            EXPECT_FALSE(naturalNameLess(ordered[j], ordered[i]))
                << '"' << ordered[j] << "\" after \"" << ordered[i] << '"';
        }
    }
}

TEST(ScanFolder, TellsPicturesByTheEndOfTheNameInAnyCase) {
    TempFolder temp;
    const QStringList taken = {"a.jpg",       "b.JPEG", "c.Gif",  "d.png",   "e.bmp",
                               "f.TiF",       "g.tiff", ".png",   "x.y.PNG", "album.png/inner.gif",
                               "no.webp.jpg", "v.HEIC", "w.heif", "y.avif",  "z.jxl"};
    // Near misses: endings cut short, extended, followed by a blank or a dot, or lacking their own
    // dot. The last ending decides, so no.webp.jpg is taken while h.webp is not.
    const QStringList passedOver = {"h.webp",  "i.txt",  "jpg",    "k.png.txt", "l.pngx", "m.tiff ",
                                    "n.jpe",   "o_png",  "p.tif~", "q.jfif",    "r.tga",  "s.svg",
                                    "t.tiff.", "u.gi f", "v.hei",  "w.heics",   "y.avifs"};
    for (const QString& name : taken + passedOver) {
        makeFile(temp.file(name));
    }
    // A pipe is no picture whatever its name; reading it for a header would never end.
    ASSERT_EQ(mkfifo(QFile::encodeName(temp.file("pipe.png")).constData(), 0600), 0);
    // A folder named like a picture is scanned, not taken.
    EXPECT_EQ(scanFolder(temp.path()),
              under(temp.path(), {".png", "a.jpg", "album.png/inner.gif", "b.JPEG", "c.Gif",
                                  "d.png", "e.bmp", "f.TiF", "g.tiff", "no.webp.jpg", "v.HEIC",
                                  "w.heif", "x.y.PNG", "y.avif", "z.jxl"}));
}

TEST(ScanFolder, TakesHiddenPicturesAndHiddenFolders) {
    TempFolder temp;
    const QStringList names = {".h.png", ".hidden/.deeper/.f.bmp", ".hidden/e.jpg", "shown.gif"};
    makeFilesShuffled(temp.path(), names);
    EXPECT_EQ(scanFolder(temp.path()), under(temp.path(), names));
}

TEST(ScanFolder, PutsEachSubFoldersPicturesWhereTheSubFolderComes) {
    TempFolder temp;
    // Depth first: every folder's pictures stand together, its sub-folders' among them.
    const QStringList names = {"1.png",     "A/2.png", "A/6.png",   "A/B/3.png", "A/B/4.png",
                               "A/C/5.png", "D/7.png", "D/E/8.png", "F/G/9.png", "H.png",
                               "I/J/K.png", "L.png",   "M/N.png",   "O.png"};
    makeFilesShuffled(temp.path(), names);
    EXPECT_EQ(scanFolder(temp.path()), under(temp.path(), names));
}

TEST(ScanFolder, AddsASeparatorOnlyWhereTheFolderLacksOne) {
    TempFolder temp;
    makeFile(temp.file("sub/a.png"));
    const QString withSeparator = temp.path();
    // The temporary folder's path ends in a separator, which is cut off here to get the other
    // form. Results begin with the path exactly as it was passed in.
    const QString without = withSeparator.chopped(1);
    EXPECT_EQ(scanFolder(withSeparator), QStringList{withSeparator + "sub/a.png"});
    EXPECT_EQ(scanFolder(without), QStringList{without + "/sub/a.png"});
    EXPECT_EQ(scanFolder(without + "/sub"), QStringList{without + "/sub/a.png"});
}

TEST(ScanFolder, KeepsNamesWithBlanksPercentQuotesAndOtherLetters) {
    TempFolder temp;
    const QStringList names = {
        " leading and trailing .bmp",
        "%20%s%n.jpg",
        "100%.png",
        "it's \"quoted\".gif",
        QString::fromUtf8("sub folder ü %d 'x'/ä ö.TIF"),
        "with blank.png",
        QString::fromUtf8("Çağrı Ünlü 日本 ñ.jpeg"),
    };
    makeFilesShuffled(temp.path(), names);
    const QStringList result = scanFolder(temp.path());
    EXPECT_EQ(result, under(temp.path(), names));
    // The paths must still open the files they came from, so nothing may be lost between the name
    // on disk and the returned text.
    for (const QString& path : result) {
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
}

TEST(ScanFolder, TakesNamesThatAreNoValidTextAsTheyDecode) {
    TempFolder temp;
    const QByteArray raw = QFile::encodeName(temp.path()) + "bad \xff\xfe name.png";
    // Opened through the system call, because QFile takes text, and these bytes would not survive
    // the way through a QString. For the same reason the test expects the decoded name and does
    // not ask whether that path exists.
    const int descriptor = open(raw.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(descriptor, 0) << std::strerror(errno);
    close(descriptor);
    EXPECT_EQ(scanFolder(temp.path()), QStringList{QFile::decodeName(raw)});
}

TEST(ScanFolder, EndsOnLinksBackIntoTheFoldersBeingScanned) {
    TempFolder temp;
    const QString root = temp.path();
    for (const char* name : {"a.png", "sub/b.png", "sub/deep/c.png", "A/x.png", "B/y.png"}) {
        makeFile(root + QString::fromUtf8(name));
    }
    makeLink("..", root + "sub/loop");
    makeLink(".", root + "sub/self");
    makeLink("../..", root + "sub/deep/top");
    makeLink(root, root + "sub/deep/absolute");
    // Two folders linking to each other: each is followed from the other once, then ends.
    makeLink("../B", root + "A/toB");
    // From A the scan enters toB and lists y.png; the toA inside it leads back to A, which is
    // still being scanned, and is passed over. The same happens the other way round from B.
    makeLink("../A", root + "B/toA");
    EXPECT_EQ(sorted(scanFolder(root)),
              sorted(under(root, {"a.png", "sub/b.png", "sub/deep/c.png", "A/x.png", "A/toB/y.png",
                                  "B/y.png", "B/toA/x.png"})));
    // Started inside the loop, only the folders from "sub" down count as being scanned: the
    // links up lead to the top once along each path, which then passes over "sub" itself.
    QStringList fromSub = under(root, {"sub/b.png", "sub/deep/c.png"});
    // Each of the three links leads to the top folder, which then yields five pictures: its own,
    // those of A and B, and one through each cross link. With the two found directly, that makes
    // 17 paths.
    for (const char* up : {"sub/loop/", "sub/deep/top/", "sub/deep/absolute/"}) {
        fromSub += under(root + QString::fromUtf8(up),
                         {"a.png", "A/x.png", "A/toB/y.png", "B/y.png", "B/toA/x.png"});
    }
    EXPECT_EQ(sorted(scanFolder(root + "sub")), sorted(fromSub));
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
    // The link's own name decides, not its target: linked.jpg is taken though it points to a PNG
    // file, and this one is passed over though its target is a picture. A target reached by
    // several links is listed once under each path.
    makeLink("../outside/o.png", tree + "linked.txt");
    EXPECT_EQ(
        sorted(scanFolder(tree)),
        sorted(under(tree, {"t.png", "absolute/o.png", "absolute/inner/p.gif", "relative/o.png",
                            "relative/inner/p.gif", "linked.jpg", "gone.png"})));
}

TEST(ScanFolder, FindsNothingWhereNoFolderCanBeListed) {
    TempFolder temp;
    makeFile(temp.file("a.png"));
    // A missing folder and a plain file, each with and without a separator at the end, and a null
    // string: all give an empty list and none raises.
    for (const QString& folder : {temp.file("missing"), temp.file("missing/"), temp.file("a.png"),
                                  temp.file("a.png/"), QString()}) {
        EXPECT_EQ(scanFolder(folder), QStringList()) << folder.toStdString();
    }
}

struct UnprivilegedScan {
    // Holds the result if the scan ran, which may be an empty list. If unset, the text below tells
    // why it could not run.
    std::optional<QStringList> paths;
    std::string whyNot;
};

// The scan run by a user whom permission bits stop. Root reads every folder whatever its bits,
// so as root the scan runs in a child process that has become the unprivileged "nobody".
UnprivilegedScan scanAsUnprivilegedUser(const QString& root, const QString& locked) {
    if (geteuid() != 0) {
        return {scanFolder(root), {}};
    }
    int channel[2];
    if (pipe(channel) != 0) {
        return {std::nullopt, "no pipe"};
    }
    // The process is copied because giving up root cannot be undone, and the tests that follow
    // still run under the original user.
    const pid_t child = fork();
    if (child < 0) {
        return {std::nullopt, "no child process"};
    }
    if (child == 0) {
        close(channel[0]);
        const gid_t nobodyGroup = 65534;
        const uid_t nobody = 65534;
        // The order matters: once the user ID has changed, the process may no longer change its
        // groups. Dropping the extra groups first keeps root's group memberships from opening a
        // folder.
        if (setgroups(0, nullptr) != 0 || setgid(nobodyGroup) != 0 || setuid(nobody) != 0) {
            // Ends the child at once, so it neither returns into the test runner nor runs the exit
            // handlers and flushes the output buffers copied from the parent. The exit code tells
            // the parent which step failed.
            _exit(2);
        }
        if (access(QFile::encodeName(root).constData(), R_OK | X_OK) != 0) {
            _exit(3);
        }
        // If the locked folder can be read even now, the scan would prove nothing about
        // permissions, so this counts as a failure and not as a reason to skip.
        if (access(QFile::encodeName(locked).constData(), R_OK) == 0) {
            _exit(4);
        }
        // One path per line, which works as long as no path contains a line break; the test that
        // calls this creates none.
        const QByteArray result = scanFolder(root).join(QLatin1Char('\n')).toUtf8();
        const auto size = static_cast<ssize_t>(result.size());
        _exit(write(channel[1], result.constData(), static_cast<size_t>(size)) == size ? 0 : 5);
    }
    // The parent must close its copy of the writing end, or the read below would never report the
    // end of the data.
    close(channel[1]);
    QByteArray result;
    char buffer[4096];
    for (;;) {
        // Zero means that the child has closed its end. An interrupted read is tried again, and
        // any other error ends the loop with what has arrived so far.
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n > 0) {
            result.append(buffer, n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(channel[0]);
    int status = 0;
    // Waits after the pipe has been drained. The other way round, a result larger than the pipe's
    // buffer would leave the child blocked in its write and the parent waiting for it forever.
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit code; -1 sends it to the default branch, where it
    // counts as a failure.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    switch (code) {
    case 0:
        // Splitting an empty text would give a list with one empty string, so an empty result is
        // handled apart.
        return {result.isEmpty() ? QStringList()
                                 : QString::fromUtf8(result).split(QLatin1Char('\n')),
                {}};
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
    for (int i = 0; i < 20; ++i) { // after "open", in the order of their numbers
        readable += QStringLiteral("p%1.png").arg(i);
    }
    for (const QString& name : readable + QStringList{"locked/b.png", "locked/deeper/c.png"}) {
        makeFile(root + name);
    }
    // The same folder by a second path: the link, too, has to be passed over without stopping the
    // scan.
    makeLink("locked", root + "toLocked");
    const QString locked = root + "locked";
    // Gives others the right to list and enter the root, without which the unprivileged user could
    // not even start.
    ASSERT_TRUE(QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther |
                                                QFile::ReadGroup | QFile::ExeGroup));
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0), 0);
    const UnprivilegedScan scan = scanAsUnprivilegedUser(root, locked);
    // Given back before any check can leave the test, so that the temporary folder can be cleared
    // away with its content.
    chmod(QFile::encodeName(locked).constData(), 0700);
    if (!scan.paths) {
        GTEST_SKIP() << scan.whyNot;
    }
    EXPECT_EQ(*scan.paths, under(root, readable));
}

TEST(ScanFolder, ScansRunningAtOnceKeepTheirOwnResults) {
    TempFolder temp;
    const QString root = temp.path();
    for (int folder = 0; folder < 8; ++folder) {
        for (int file = 0; file < 8; ++file) {
            makeFile(root + QStringLiteral("f%1/g%1/%2.png").arg(folder).arg(file));
        }
        // Leads back to the root, so every scan also meets a loop in each of the eight folders
        // while the others are running.
        makeLink("../..", root + QStringLiteral("f%1/g%1/up").arg(folder));
    }
    const QStringList alone = scanFolder(root);
    ASSERT_EQ(alone.size(), 64);
    // Sized before the threads start and not changed afterwards, so the references they hold stay
    // valid. Each thread writes to its own element, and the results are read after all have been
    // joined.
    std::vector<QStringList> results(4);
    std::vector<std::thread> threads;
    for (QStringList& result : results) {
        threads.emplace_back([&root, &result] {
            for (int round = 0; round < 20; ++round) {
                result += scanFolder(root);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const QStringList& result : results) {
        // Each thread collected 20 scans of 64 paths, 1280 in all. Cutting the list into slices of
        // 64 shows whether any one round lost paths or took some from another thread.
        ASSERT_EQ(result.size(), 20 * alone.size());
        for (int round = 0; round < 20; ++round) {
            EXPECT_EQ(result.mid(round * alone.size(), alone.size()), alone);
        }
    }
}

} // namespace
} // namespace plexmont
