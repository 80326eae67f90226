/*
 * Installs the built program once into a temporary prefix and runs commands against it. The
 * constructor calls runCommand for the install, keeps its log and result, and then takes write
 * access away from an ordinary user; as root, asUserWithoutWriteAccess switches the user instead.
 * The destructor gives the access back. filesUnder lists a folder so that a test can compare it
 * before and after a run.
 */
#include "installedprogram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <unistd.h>

namespace plexmont::test {

namespace {

// The folder itself is in the list too, since a folder's own write bit decides whether files can
// be made or removed in it. Giving access back sets only the owner's bit: 0775 becomes 0555 and
// then 0755.
void setWritable(const QString& folder, bool writable) {
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    QStringList paths{folder};
    while (it.hasNext()) {
        paths << it.next();
    }
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Changing permissions through a link would change its target, which may lie elsewhere.
        if (info.isSymLink()) {
            continue;
        }
        QFile::Permissions permissions = QFile::permissions(path);
        const QFile::Permissions write =
            QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
        QFile::setPermissions(path, writable ? permissions | QFile::WriteOwner | QFile::WriteUser
                                             : permissions & ~write);
    }
}

} // namespace

// Sorted because the iterator promises no order, and two lists must be comparable with ==. A
// missing folder gives an empty list, just as an empty one does.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    return files;
}

// command must hold at least the program. The status stays -1 when the command does not start,
// runs out of time or crashes, so a check for 0 fails in all these cases.
CommandResult runCommand(const QStringList& command, const QProcessEnvironment& environment,
                         int timeoutMs) {
    CommandResult result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    process.start(command.first(), command.mid(1));
    if (!process.waitForStarted(30000)) {
        result.output = process.errorString();
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to end, so that the output read next holds what it wrote
        // until then.
        process.waitForFinished(5000);
        result.output = QString::fromLocal8Bit(process.readAll()) + "\n(did not end in time)";
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAll());
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

InstalledProgram& InstalledProgram::instance() {
    static InstalledProgram program;
    return program;
}

bool InstalledProgram::runsAsRoot() {
    return ::geteuid() == 0;
}

// The order matters: the install has to write the prefix before it is made read-only. A failed
// install does not throw; installed() and installLog() report it.
InstalledProgram::InstalledProgram() {
    prefix_ = root_.path() + QStringLiteral("/prefix with blank/");
    const CommandResult install =
        runCommand({QStringLiteral(PLEXMONT_CMAKE_COMMAND), QStringLiteral("--install"),
                    QStringLiteral(PLEXMONT_BUILD_DIR), QStringLiteral("--prefix"), prefix_});
    log_ = install.output;
    installed_ = install.status == 0;
    // The temporary folder is private to its owner; the other user must reach the prefix.
    openTo(root_.path(), false);
    if (!runsAsRoot()) {
        setWritable(prefix_, false);
    }
}

// Runs before root_ is destroyed, which is when the temporary folder is deleted; an ordinary user
// could not empty read-only folders.
InstalledProgram::~InstalledProgram() {
    if (!runsAsRoot()) {
        setWritable(prefix_, true);
    }
}

// The "--" ends setpriv's own options, so those of command reach the program. The environment is
// passed on as it is, so a caller has to point HOME somewhere the other user can write.
QStringList InstalledProgram::asUserWithoutWriteAccess(const QStringList& command) const {
    if (!runsAsRoot()) {
        return command;
    }
    // Root writes anywhere: the program runs as nobody, who owns nothing of the install.
    QStringList wrapped{QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=nobody"),
                        QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                        QStringLiteral("--")};
    return wrapped + command;
}

// Only adds permissions, and only to path itself, not to what lies in it. Passing false for
// writable does not take away write access that is already there.
void InstalledProgram::openTo(const QString& path, bool writable) {
    QFile::Permissions permissions = QFile::permissions(path) | QFile::ReadOther |
                                     QFile::ReadGroup | QFile::ExeOther | QFile::ExeGroup;
    if (writable) {
        permissions |= QFile::WriteOther | QFile::WriteGroup;
    }
    QFile::setPermissions(path, permissions);
}

} // namespace plexmont::test
