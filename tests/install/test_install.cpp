/*
 * Checks an installed copy of the program from the outside: its file layout, desktop entry,
 * metadata, manual pages and shell completions, and real runs of the command by a user without
 * write access. The tests share one installation through a fixture, then read installed files or
 * run commands and judge the exit status and the joined output. Facts written in two places are
 * held against each other: media types against the format table, releases against the package's
 * changelog, completions against the command's --help. The last two tests also build temporary
 * folders and set their permissions before the command runs.
 */
#include "installedprogram.h"
#include "picture/pictureformats.h"
#include "testpaths.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::CommandResult;
using test::filesUnder;
using test::InstalledProgram;
using test::runCommand;
using test::TempFolder;

// The installed icon, desktop entry and metadata files are named after this id, and the entry's
// Icon key must equal it.
const QString AppId = QStringLiteral(PLEXMONT_APP_ID);

// Every media type of the format table, in its order.
QStringList tableMediaTypes() {
    // Callers compare this list as one joined string, so its order and any repeated type count,
    // not just which types are in it.
    QStringList types;
    for (const PictureFormat& format : pictureFormats()) {
        for (const std::string_view type : format.mimeTypes) {
            types << QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size()));
        }
    }
    return types;
}

// Each test gets a fresh fixture object, but the reference leads to the one shared installation,
// so a test must leave the installed files as it found them.
class Installed : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a failed installation
        // shows its log instead of a string of missing files.
        ASSERT_TRUE(program_.installed()) << program_.installLog().toStdString();
    }

    InstalledProgram& program_ = InstalledProgram::instance();
};

TEST_F(Installed, TheProgramFolderHoldsBothProgramsTheConverterAndTheLicence) {
    const QString folder = program_.programFolder();
    for (const QString& name : {QStringLiteral("plexmont"), QStringLiteral("plexmont-combine"),
                                QStringLiteral("imagemagick/magick")}) {
        EXPECT_TRUE(QFileInfo(folder + name).isExecutable()) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder + "imagemagick/policy.xml").isFile());
    // The size of a missing file is 0, so this also fails when the licence was not installed.
    EXPECT_GT(QFileInfo(folder + "license.txt").size(), 30000);
    for (const QString& name : {QStringLiteral("plexmont"), QStringLiteral("plexmont-combine")}) {
        const QFileInfo link(program_.bin(name));
        EXPECT_TRUE(link.isSymLink()) << name.toStdString();
        EXPECT_FALSE(link.symLinkTarget().isEmpty());
        // The canonical path of a dangling link is empty. It cannot match here, because the target
        // was found to be executable above.
        EXPECT_EQ(link.canonicalFilePath(), QFileInfo(folder + name).canonicalFilePath());
    }
    // The link, not the program folder, is on the PATH: the version comes from the real file.
    const CommandResult version = runCommand({program_.bin("plexmont-combine"), "--version"});
    EXPECT_EQ(version.status, 0);
    // Standard error is joined into the output, so a warning printed ahead of the version fails
    // this too.
    EXPECT_TRUE(version.output.startsWith("plexmont-combine 2.1.0.0\n"))
        << version.output.toStdString();
}

TEST_F(Installed, TheDesktopEntryIconAndMetadataAreValid) {
    const QString share = program_.prefix() + "share/";
    const QString desktop = share + "applications/" + AppId + ".desktop";
    const QString metainfo = share + "metainfo/" + AppId + ".metainfo.xml";
    EXPECT_TRUE(QFileInfo(share + "icons/hicolor/scalable/apps/" + AppId + ".svg").isFile());

    const CommandResult desktopCheck = runCommand({"desktop-file-validate", desktop});
    EXPECT_EQ(desktopCheck.status, 0) << desktopCheck.output.toStdString();
    // The validator can print warnings and hints and still exit with 0, so its output has to be
    // empty as well.
    EXPECT_EQ(desktopCheck.output.trimmed(), QString()) << desktopCheck.output.toStdString();
    const CommandResult metainfoCheck =
        runCommand({"appstreamcli", "validate", "--no-net", "--explain", metainfo});
    EXPECT_EQ(metainfoCheck.status, 0) << metainfoCheck.output.toStdString();

    // Read by hand: ";" starts a comment for QSettings, but separates a desktop entry's lists.
    QFile file(desktop);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Group headings are not tracked: a key repeated in a later group would replace the earlier
    // value. Splitting at the first "=" keeps any further ones in the value.
    QMap<QString, QString> entry;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0) {
            entry.insert(line.left(equals), line.mid(equals + 1));
        }
    }
    EXPECT_EQ(entry.value("Icon"), AppId);
    EXPECT_EQ(entry.value("Exec"), "plexmont %F");
    // The program is offered for every format it reads, and for nothing else.
    const QStringList types = entry.value("MimeType").split(';', Qt::SkipEmptyParts);
    // The order must match too. Dropping empty parts takes care of the piece after a closing ";".
    EXPECT_EQ(types.join(' ').toStdString(), tableMediaTypes().join(' ').toStdString());
    // The comparison above would still hold if a type vanished from both the table and the entry,
    // so these are asked for by name.
    for (const char* type : {"image/heic", "image/heif", "image/avif", "image/jxl"}) {
        EXPECT_TRUE(types.contains(type)) << type << " missing";
    }
}

TEST_F(Installed, TheMetadataShowsTheScreenshotsTheReleasesAndTheMediaTypes) {
    QFile file(program_.prefix() + "share/metainfo/" + AppId + ".metainfo.xml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList mediaTypes;
    QStringList screenshots;
    QStringList releases;
    QXmlStreamReader xml(&file);
    // After a parse error the reader never reaches the end of the document, so the error has to
    // end the loop too; it is reported below.
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == QLatin1String("mediatype")) {
            // This moves the reader on to the closing tag, and a child element inside would raise
            // a parse error.
            mediaTypes << xml.readElementText();
        } else if (xml.name() == QLatin1String("image")) {
            screenshots << xml.readElementText();
        } else if (xml.name() == QLatin1String("release")) {
            // Kept as "version date", the form that the checks against the changelog take apart
            // below.
            releases << xml.attributes().value("version").toString() + ' ' +
                            xml.attributes().value("date").toString();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(mediaTypes.join(' ').toStdString(), tableMediaTypes().join(' ').toStdString());

    // The README's screenshots, over https as software centres want them.
    ASSERT_EQ(screenshots.size(), 2);
    for (const QString& address : screenshots) {
        EXPECT_TRUE(address.startsWith("https://")) << address.toStdString();
        const QString name = address.section('/', -1);
        EXPECT_TRUE(QFileInfo(QStringLiteral(PLEXMONT_SOURCE_DIR "/docs/") + name).isFile())
            << address.toStdString();
    }

    // A release for each version of the package's changelog, the newest first.
    QFile changelog(program_.prefix() + "share/doc/plexmont/changelog.Debian.gz");
    const CommandResult unpacked = runCommand({"gzip", "-dc", changelog.fileName()});
    ASSERT_EQ(unpacked.status, 0) << unpacked.output.toStdString();
    QStringList versions;
    static const QRegularExpression Heading(QStringLiteral("^plexmont \\(([^)-]+)-[^)]+\\)"),
                                            QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : Heading.globalMatch(unpacked.output)) {
        // Several package revisions of one version count once, at the place of the first, so the
        // changelog's order is kept.
        if (!versions.contains(match.captured(1))) {
            versions << match.captured(1);
        }
    }
    ASSERT_FALSE(versions.isEmpty());
    EXPECT_EQ(versions.front(), "2.1.0.0");
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(releases.size(), versions.size()) << releases.join(", ").toStdString();
    for (qsizetype i = 0; i < releases.size(); ++i) {
        EXPECT_TRUE(releases[i].startsWith(versions[i] + ' ')) << releases[i].toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral(" \\d{4}-\\d{2}-\\d{2}$"))
                        .match(releases[i])
                        .hasMatch())
            << releases[i].toStdString();
    }
}

TEST_F(Installed, TheManualPagesReadWithoutWarnings) {
    const QString folder = program_.prefix() + "share/man/man1/";
    QString text;
    for (const QString& name : {QStringLiteral("plexmont"), QStringLiteral("plexmont-combine")}) {
        const QString page = folder + name + ".1.gz";
        ASSERT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
        // With -z groff formats the page but prints only its warnings, which 2>&1 sends to the
        // output ahead of the page's own source. A page with a warning therefore no longer starts
        // with ".TH ". The path is passed as $1, so the shell does not split or expand it.
        const CommandResult lint =
            runCommand({"sh", "-c", "gzip -dc \"$1\" | groff -man -ww -z 2>&1 && gzip -dc \"$1\"",
                        "sh", page});
        EXPECT_EQ(lint.status, 0);
        EXPECT_TRUE(lint.output.startsWith(".TH ")) << lint.output.toStdString();
        // Each pass overwrites the text, so the command's page has to come last in the list: the
        // options are looked up in it below.
        text = lint.output;
    }
    // Every option of the command's own help is described.
    const CommandResult help = runCommand({program_.bin("plexmont-combine"), "--help"});
    // Written as in the page's source, where a hyphen is "\-": "per\-row" is sought there as
    // "\-\-per\-row", and in the help, without the backslash, as "per-row".
    for (const char* option :
         {"layout", "per\\-row", "gap", "background", "output", "jobs", "help", "version"}) {
        EXPECT_TRUE(text.contains(QStringLiteral("\\-\\-") + option)) << option;
        EXPECT_TRUE(help.output.contains(QString(option).remove('\\'))) << option;
    }
}

// The completion offers every option of --help, and the values of those that take a choice.
TEST_F(Installed, TheShellsCompleteTheCommandsOptions) {
    const QString bash = program_.prefix() + "share/bash-completion/completions/plexmont-combine";
    const QString zsh = program_.prefix() + "share/zsh/vendor-completions/_plexmont-combine";
    const CommandResult help = runCommand({program_.bin("plexmont-combine"), "--help"});
    QStringList options;
    // Takes only help lines that begin with two spaces and a long option; one that began with a
    // short form would be left out.
    static const QRegularExpression Option(QStringLiteral("^  (--[a-z-]+)"),
                                           QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& match : Option.globalMatch(help.output)) {
        options << match.captured(1);
    }
    // Without a minimum, an empty list would let the loop over the options at the end pass without
    // checking anything.
    ASSERT_GE(options.size(), 8) << help.output.toStdString();

    // What bash offers for the words typed, the last one being completed, one space between.
    const auto complete = [&](const QString& line) {
        // The word "bash" after the script becomes $0 and the completion file $1, which shift
        // drops, so the command's name is word 0. For "--la" two words are left and COMP_CWORD is
        // 1, the word being completed.
        const CommandResult result = runCommand(
            QStringList{"bash", "--norc", "-c",
                        "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                        "_plexmont_combine; printf '%s\\n' \"${COMPREPLY[@]}\"",
                        "bash", bash, "plexmont-combine"} +
            line.split(' '));
        EXPECT_EQ(result.status, 0) << result.output.toStdString();
        // With nothing to offer, printf still prints one line break, which trimming turns into the
        // empty string expected for "--gap ".
        return result.output.trimmed().replace('\n', ' ').toStdString();
    };
    EXPECT_EQ(complete("--"), options.join(' ').toStdString());
    // A trailing space matters: "--layout " splits into "--layout" and an empty word, so the
    // option's values are asked for rather than the option itself.
    const struct {
        const char* typed;
        const char* offered;
    } cases[] = {
        {"--la", "--layout"},
        {"--max", "--max-megapixels"},
        {"--layout ", "vertical horizontal grid"},
        {"--background wh", "white"},
        {"--scale ", "none smallest largest"},
        {"--gap ", ""},
        {"--output a.png --lay", "--layout"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(complete(c.typed), c.offered) << c.typed;
    }

    // With -n zsh only parses the file, so what it offers is checked in its text below.
    const CommandResult check = runCommand({"zsh", "-n", zsh});
    EXPECT_EQ(check.status, 0) << check.output.toStdString();
    QFile file(zsh);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith("#compdef plexmont-combine\n"));
    for (const QString& option : options) {
        // The "[" that opens the description ends the name, so a longer option with the same
        // beginning does not count.
        EXPECT_TRUE(text.contains("'" + option + "[")) << option.toStdString();
    }
    EXPECT_TRUE(text.contains(":layout:(vertical horizontal grid)"));
}

// A user who cannot write the program folder: the temporary files go to
// $XDG_DATA_HOME/TARNWICK/Plexmont/, the program folder stays as installed, and the picture is
// right.
TEST_F(Installed, TheCommandJoinsPicturesForAUserWhoCannotWriteTheProgramFolder) {
    TempFolder pictures;
    TempFolder output;
    TempFolder home;
    // The user only reads the pictures, but the joined file and the data folder are created in the
    // other two.
    InstalledProgram::openTo(pictures.path(), false);
    InstalledProgram::openTo(output.path(), true);
    InstalledProgram::openTo(home.path(), true);

    // The names hold a space, a letter outside ASCII, "%d" and brackets, which shells or
    // ImageMagick can treat specially. Sizes and colours all differ, so that a swapped picture
    // shows.
    struct Input {
        const char* name;
        int width, height;
        QColor color;
    } inputs[] = {{"rot 1.png", 30, 20, Qt::red},
                  {"grün 2.png", 20, 40, Qt::green},
                  {"blau 3%d.jpg", 24, 24, Qt::blue},
                  {"[4].png", 10, 10, Qt::yellow}};
    QStringList command{program_.bin("plexmont-combine"),
                        "--layout",
                        "grid",
                        "--per-row",
                        "2",
                        "--gap",
                        "4",
                        "--background",
                        "white",
                        "--output",
                        output.file("joined.png")};
    for (const Input& input : inputs) {
        QImage image(input.width, input.height, QImage::Format_RGB32);
        image.fill(input.color);
        // The format follows from the file name's suffix; quality 100 keeps the JPEG's blue close
        // to the colour compared below.
        ASSERT_TRUE(image.save(pictures.file(input.name), nullptr, 100));
        command << pictures.file(input.name);
    }
    const QStringList before = filesUnder(program_.programFolder());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    // This folder does not exist yet, so the run has to create the whole path below it.
    environment.insert("XDG_DATA_HOME", home.file("data"));
    const CommandResult run = runCommand(program_.asUserWithoutWriteAccess(command), environment);
    ASSERT_EQ(run.status, 0) << run.output.toStdString();

    EXPECT_EQ(filesUnder(program_.programFolder()), before);
    // The data folder was made and used, and holds nothing after the run.
    const QString dataFolder = home.file("data/TARNWICK/Plexmont");
    EXPECT_TRUE(QFileInfo(dataFolder).isDir());
    EXPECT_EQ(filesUnder(dataFolder), QStringList());

    // Rows of two: 30 + 4 + 20 by 40, and 24 + 4 + 10 by 24, stacked with 4 between them.
    const QImage joined(output.file("joined.png"));
    // A missing or unreadable result loads as an empty image, so the test stops here before it
    // reads any pixels.
    ASSERT_EQ(joined.size(), QSize(54, 68));
    // The differences of the three channels are added up and may reach 30, which leaves room for
    // JPEG rounding.
    const auto near = [&](int x, int y, QColor expected) {
        const QColor got = joined.pixelColor(x, y);
        EXPECT_LE(std::abs(got.red() - expected.red()) + std::abs(got.green() - expected.green()) +
                      std::abs(got.blue() - expected.blue()),
                  30)
            << x << ", " << y << ": " << got.name().toStdString();
    };
    // The first row is 40 high, so the red picture, 20 high, is centred on rows 10 to 29. The gap
    // takes columns 30 to 33 and green columns 34 to 53.
    near(15, 20, Qt::red);
    near(44, 20, Qt::green);
    near(32, 20, QColor(254, 254, 254)); // the gap between them
    near(15, 5, QColor(254, 254, 254));  // above the shorter picture
    // The second row is 38 wide, centred in 54, so it starts at column 8 and row 44. Blue covers
    // columns 8 to 31; yellow covers columns 36 to 45 and, centred in height, rows 51 to 60.
    near(20, 56, Qt::blue);
    near(40, 56, Qt::yellow);
}

// A user who may not replace the old file, or may not write its folder, gets the failed report and
// keeps the old file as it was; nothing is left beside it.
TEST_F(Installed, AnOutputTheUserMayNotReplaceIsKeptAndTheRunFails) {
    TempFolder pictures;
    TempFolder locked;
    TempFolder open;
    TempFolder home;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(pictures.file("red.png")));
    InstalledProgram::openTo(pictures.path(), false);
    InstalledProgram::openTo(open.path(), true);
    InstalledProgram::openTo(home.path(), true);

    // Returns the path so that a file can be made and listed in one step. A fatal ASSERT_ cannot
    // be used in a function that returns a value, hence EXPECT_.
    const auto oldFile = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's old picture");
        file.close();
        return path;
    };
    // In every format: a folder the user can read but not write, and a read-only file in a folder
    // they can. GIF, TIFF and BMP failures end the job (exit status 3), the others are reported.
    const QStringList extensions{"png", "webp", "jpg", "gif", "tif", "bmp"};
    QStringList outputs;
    // These files have to be made before the folder is locked, since the lock also takes write
    // permission from its owner.
    for (const QString& extension : extensions) {
        outputs << oldFile(locked.file("stale." + extension));
    }
    InstalledProgram::openTo(locked.path(), false);
    // Set after openTo so that these permissions are the ones that hold. The owner loses write
    // access too, because without root the command runs as the owner.
    ASSERT_TRUE(QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                         QFile::ReadOther | QFile::ExeOther));
    for (const QString& extension : extensions) {
        outputs << oldFile(open.file("read-only." + extension));
        // The folder stays writable here, so it is the file's own permissions that forbid
        // replacing it.
        ASSERT_TRUE(QFile::setPermissions(outputs.last(), QFile::ReadOwner | QFile::ReadOther));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.file("data"));
    for (const QString& output : outputs) {
        // Adds the output's path to any failure in this pass, as the checks are the same for each
        // file.
        SCOPED_TRACE(output.toStdString());
        const CommandResult run = runCommand(
            program_.asUserWithoutWriteAccess(
                {program_.bin("plexmont-combine"), "--output", output, pictures.file("red.png")}),
            environment);
        EXPECT_EQ(run.status, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.endsWith("Failed!: Completed with some errors!\n"))
            << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("permission denied")) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("Process completed!")) << run.output.toStdString();
        QFile kept(output);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "the user's old picture");
    }
    // One old file for each extension: a temporary file left behind would raise the count, and a
    // new extension changes both numbers.
    EXPECT_EQ(locked.entries().size(), 6) << locked.entries().join(", ").toStdString();
    EXPECT_EQ(open.entries().size(), 6) << open.entries().join(", ").toStdString();
    // Deleting files needs write permission on their folder, so the owner gets it back before the
    // temporary folder goes out of scope.
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
} // namespace plexmont
