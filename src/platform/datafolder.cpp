/*
 * Decides by really creating a file, not by looking at permission bits, whether the program's
 * folder will do, so a read-only mount also leads to the user's data folder.
 */
#include "platform/datafolder.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace plexmont {

bool folderIsWritable(const QString& folder) {
    const QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral("chk.tmp")));
    // O_EXCL fails when the name is taken, so the probe never opens or unlinks a file it did not
    // create.
    const int fd = ::open(probe.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

QString chooseDataFolder(const QString& programFolder, const QString& company,
                         const QString& product) {
    if (folderIsWritable(programFolder)) {
        return QDir(programFolder).absolutePath() + QLatin1Char('/');
    }
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value counts as unset, because its meaning would change with the current folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    const QString folder =
        base + QLatin1Char('/') + company + QLatin1Char('/') + product + QLatin1Char('/');
    QDir().mkpath(folder);
    return folder;
}

} // namespace plexmont
