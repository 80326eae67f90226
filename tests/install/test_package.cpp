/*
 * Checks a built Debian package from the outside, by running dpkg-deb, tar and lintian on it and
 * reading what they print. The fixture first makes sure that the package file is there, so that a
 * test body does not run against a missing one. One test reads the control fields, one the file
 * listing and two documents unpacked from the archive, and one asks lintian. They share only the
 * package path and can run in any order.
 */
#include "installedprogram.h"

#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

// The Debian package as the build makes it, read with dpkg-deb and checked with lintian.
namespace plexmont {
namespace {

using test::CommandResult;
using test::runCommand;

const QString Package = QStringLiteral(PLEXMONT_PACKAGE_FILE);

// A command that fails is reported with its output but does not end the test, so the caller goes
// on with whatever was printed.
QString output(const QStringList& command) {
    const CommandResult result = runCommand(command);
    EXPECT_EQ(result.status, 0) << command.join(' ').toStdString() << ": "
                                << result.output.toStdString();
    return result.output;
}

// "Depends: a (>= 1), b" as the names a, b.
QStringList packageNames(const QString& field) {
    QStringList names;
    for (const QString& part : field.split(',', Qt::SkipEmptyParts)) {
        // Trimming comes first, because a part after a comma starts with a space and its first
        // section would otherwise be empty. Of alternatives such as "a | b" only a is kept.
        names << part.trimmed().section(' ', 0, 0);
    }
    return names;
}

class DebianPackage : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QFileInfo(Package).isFile()) << Package.toStdString(); }
};

TEST_F(DebianPackage, ItsControlNamesTheVersionAndTheLibrariesAndProgramsItNeeds) {
    const QString version = output({"dpkg-deb", "-f", Package, "Version"}).trimmed();
    // The "-" joined to the version asks for a Debian revision after it and keeps a longer number
    // from passing: with 1.2, "1.2-1" matches and "1.20-1" does not.
    EXPECT_TRUE(version.startsWith(QStringLiteral(PLEXMONT_VERSION "-"))) << version.toStdString();
    EXPECT_EQ(output({"dpkg-deb", "-f", Package, "Package"}).trimmed(), "plexmont");

    const QStringList depends = packageNames(output({"dpkg-deb", "-f", Package, "Depends"}));
    // From dpkg-shlibdeps, and what the programs start or load by name. That these are all it
    // needs is shown by installing it into a new system.
    for (const char* name : {"libc6", "libqt6widgets6", "libqt6svg6", "libheif1", "libjpeg62-turbo",
                             "libcurl4", "imagemagick", "qt6-qpa-plugins"}) {
        EXPECT_TRUE(depends.contains(name))
            << name << " missing from " << depends.join(", ").toStdString();
    }
}

TEST_F(DebianPackage, ItHoldsTheProgramsUnderUsrWithLinksTheLicenceAndTheChangelog) {
    const QString contents = output({"dpkg-deb", "-c", Package});
    QMap<QString, QString> entries; // path: the listing's mode, and " -> target" for a link
    for (const QString& line : contents.split('\n', Qt::SkipEmptyParts)) {
        // Folding the runs of spaces that pad the size column puts every column at a fixed index:
        // mode, owner, size, date, time, path, and for a link "->" and its target. A plain file
        // gives 6 fields and a link 8.
        const QStringList fields = line.simplified().split(' ');
        ASSERT_GE(fields.size(), 6) << line.toStdString();
        // The listing writes "./usr/bin/plexmont"; dropping the dot gives the installed path.
        const QString path = fields[5].mid(1);
        entries.insert(path, fields[0] + (fields.size() == 8 ? " -> " + fields[7] : QString()));
        EXPECT_EQ(fields[1], "root/root") << line.toStdString();
        EXPECT_TRUE(path.startsWith("/usr/")) << line.toStdString();
    }
    // A path that is not in the map gives an empty string, so each comparison checks presence and
    // mode together.
    EXPECT_EQ(entries.value("/usr/lib/plexmont/plexmont"), "-rwxr-xr-x");
    EXPECT_EQ(entries.value("/usr/lib/plexmont/plexmont-combine"), "-rwxr-xr-x");
    EXPECT_EQ(entries.value("/usr/lib/plexmont/imagemagick/magick"), "-rwxr-xr-x");
    EXPECT_EQ(entries.value("/usr/bin/plexmont"), "lrwxrwxrwx -> ../lib/plexmont/plexmont");
    EXPECT_EQ(entries.value("/usr/bin/plexmont-combine"),
              "lrwxrwxrwx -> ../lib/plexmont/plexmont-combine");
    for (const char* path :
         {"/usr/share/doc/plexmont/copyright", "/usr/share/doc/plexmont/changelog.Debian.gz",
          "/usr/share/man/man1/plexmont.1.gz", "/usr/share/man/man1/plexmont-combine.1.gz",
          "/usr/share/bash-completion/completions/plexmont-combine",
          "/usr/share/zsh/vendor-completions/_plexmont-combine",
          "/usr/share/applications/" PLEXMONT_APP_ID ".desktop",
          "/usr/share/metainfo/" PLEXMONT_APP_ID ".metainfo.xml"}) {
        EXPECT_EQ(entries.value(path), "-rw-r--r--") << path;
    }

    // The licence in the machine-readable form, and the changelog's newest entry is this package.
    const QString copyright = output(
        {"sh", "-c", "dpkg-deb --fsys-tarfile \"$1\" | tar -xO ./usr/share/doc/plexmont/copyright",
         "sh", Package});
    EXPECT_TRUE(copyright.startsWith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_TRUE(copyright.contains("\nFiles: *\nCopyright: 2026 TARNWICK\nLicense: GPL-3+\n"))
        << copyright.toStdString();
    EXPECT_TRUE(copyright.contains("/usr/share/common-licenses/GPL-3"));
    // The second "sh" fills $0 and the package path becomes $1, so the path reaches dpkg-deb as
    // one word even with spaces in it.
    const QString changelog = output(
        {"sh", "-c",
         "dpkg-deb --fsys-tarfile \"$1\" | tar -xO ./usr/share/doc/plexmont/changelog.Debian.gz | "
         "gzip -dc",
         "sh", Package});
    const QString version = output({"dpkg-deb", "-f", Package, "Version"}).trimmed();
    EXPECT_TRUE(changelog.startsWith("plexmont (" + version + ") ")) << changelog.toStdString();
}

TEST_F(DebianPackage, LintianFindsNoError) {
    const CommandResult lint = runCommand({"lintian", "--fail-on", "error", Package});
    EXPECT_EQ(lint.status, 0) << lint.output.toStdString();
    // With the multiline option ^ matches at the start of each line, not only at the start of the
    // output.
    static const QRegularExpression Error(QStringLiteral("^E: "),
                                          QRegularExpression::MultilineOption);
    EXPECT_FALSE(Error.match(lint.output).hasMatch()) << lint.output.toStdString();
}

} // namespace
} // namespace plexmont
