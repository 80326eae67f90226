/*
 * Collects the version details stored in an executable into plain structures and formats them for
 * display. readExeVersionData and readFixedFileVersion both load and parse the resource by path;
 * the first then takes its texts through versionDataOf, the second takes only the fixed version.
 */
#include "services/versioninfo/exeversiondata.h"

#include "services/versioninfo/versionresource.h"

#include <cerrno>
#include <system_error>

namespace plexmont {

ExeVersionData versionDataOf(const VersionInfo& info) {
    const std::optional<VersionTranslation> translation = info.firstTranslation();
    // The texts are filed under a translation, so without one there is no table to look in. Only
    // the first translation is used, even if there are more.
    if (!translation) {
        throw std::system_error(ENODATA, std::generic_category());
    }
    const QString table = translationKey(*translation);
    ExeVersionData data;
    const auto read = [&](QString& field, const char* entry) {
        // An entry the table lacks is no error: its field keeps the default value.
        if (const std::optional<QString> value = info.text(table, QLatin1String(entry))) {
            field = *value;
        }
    };
    read(data.companyName, "CompanyName");
    read(data.fileDescription, "FileDescription");
    read(data.fileVersion, "FileVersion");
    read(data.internalName, "InternalName");
    read(data.legalCopyright, "LegalCopyright");
    read(data.legalTrademarks, "LegalTrademarks");
    read(data.originalFileName, "OriginalFileName");
    read(data.productName, "ProductName");
    read(data.productVersion, "ProductVersion");
    read(data.comments, "Comments");
    read(data.privateBuild, "PrivateBuild");
    read(data.specialBuild, "SpecialBuild");
    return data;
}

ExeVersionData readExeVersionData(const QString& path) {
    return versionDataOf(parseVersionInfo(readVersionResource(path)));
}

FixedFileVersion readFixedFileVersion(const QString& path) {
    // Does not go through the translations, so it needs no text table.
    const std::optional<FixedFileVersion> version =
        parseVersionInfo(readVersionResource(path)).fileVersion();
    if (!version) {
        throw std::system_error(ENODATA, std::generic_category());
    }
    return *version;
}

QString versionText(const QString& program, const ExeVersionData& version) {
    // The separators stay even when fields are empty: program "X" with no data gives "X " on the
    // first line and " , " on the second.
    return program + QLatin1Char(' ') + version.fileVersion + QLatin1Char('\n') +
           version.companyName + QLatin1Char(' ') + version.productName + QStringLiteral(", ") +
           version.legalCopyright + QLatin1Char('\n');
}

} // namespace plexmont
