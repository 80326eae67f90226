/*
 * Derives the program's names, short version, caption and data folder from the executable's own
 * version information, and builds help page addresses from a product name.
 */
#include "app/appidentity.h"

#include "platform/datafolder.h"
#include "services/versioninfo/exeversiondata.h"

#include <QFileInfo>

namespace plexmont {

AppIdentity makeAppIdentity(const QString& programFile) {
    const ExeVersionData version = readExeVersionData(programFile);
    const FixedFileVersion fixed = readFixedFileVersion(programFile);
    AppIdentity identity;
    identity.companyName = version.companyName;
    identity.productName = version.productName;
    identity.shortVersion = QStringLiteral("%1.%2").arg(fixed.major).arg(fixed.minor);
    identity.caption = identity.companyName + QStringLiteral(" - ") + identity.productName;
    // Both names must be filled in by now, since the folder is chosen from them and the program's
    // absolute directory.
    identity.dataFolder = chooseDataFolder(QFileInfo(programFile).absolutePath(),
                                           identity.companyName, identity.productName);
    return identity;
}

QString helpPageUrl(const QString& helpBaseUrl, const QString& productName) {
    // "Photo Joiner" gives the base followed by "photo-joiner/"; no slash is put between, so
    // helpBaseUrl must end with one.
    QString page = productName.toLower();
    page.replace(QLatin1Char(' '), QLatin1Char('-'));
    return helpBaseUrl + page + QLatin1Char('/');
}

} // namespace plexmont
