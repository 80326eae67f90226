#include "app/appidentity.h"

#include "platform/datafolder.h"
#include "services/versioninfo/exeversiondata.h"

#include <QFileInfo>

namespace plexmont {

AppIdentity makeAppIdentity(const QString& programFile) {
    const ExeVersionData version = readExeVersionData(programFile);
    const FixedFileVersion fixed = ReadFixedFileVersion(programFile);
    AppIdentity identity;
    identity.CompanyName = version.CompanyName;
    identity.ProductName = version.ProductName;
    identity.ShortVersion = QStringLiteral("%1.%2").arg(fixed.major).arg(fixed.minor);
    identity.Caption = identity.CompanyName + QStringLiteral(" - ") + identity.ProductName;
    identity.DataFolder = chooseDataFolder(QFileInfo(programFile).absolutePath(),
                                           identity.CompanyName, identity.ProductName);
    return identity;
}

QString helpPageUrl(const QString& helpBaseUrl, const QString& productName) {
    QString page = productName.toLower();
    page.replace(QLatin1Char(' '), QLatin1Char('-'));
    return helpBaseUrl + page + QLatin1Char('/');
}

} // namespace plexmont
