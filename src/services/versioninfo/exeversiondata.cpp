#include "services/versioninfo/exeversiondata.h"

#include "services/versioninfo/versionresource.h"

#include <cerrno>
#include <system_error>

namespace plexmont {

ExeVersionData versionDataOf(const VersionInfo& info) {
    const std::optional<VersionTranslation> translation = info.firstTranslation();
    if (!translation) {
        throw std::system_error(ENODATA, std::generic_category());
    }
    const QString table = translationKey(*translation);
    ExeVersionData data;
    const auto read = [&](QString& field, const char* entry) {
        if (const std::optional<QString> value = info.text(table, QLatin1String(entry))) {
            field = *value;
        }
    };
    read(data.CompanyName, "CompanyName");
    read(data.FileDescription, "FileDescription");
    read(data.FileVersion, "FileVersion");
    read(data.InternalName, "InternalName");
    read(data.LegalCopyright, "LegalCopyright");
    read(data.LegalTrademarks, "LegalTrademarks");
    read(data.OriginalFileName, "OriginalFileName");
    read(data.ProductName, "ProductName");
    read(data.ProductVersion, "ProductVersion");
    read(data.Comments, "Comments");
    read(data.PrivateBuild, "PrivateBuild");
    read(data.SpecialBuild, "SpecialBuild");
    return data;
}

ExeVersionData readExeVersionData(const QString& path) {
    return versionDataOf(parseVersionInfo(readVersionResource(path)));
}

FixedFileVersion ReadFixedFileVersion(const QString& path) {
    const std::optional<FixedFileVersion> version =
        parseVersionInfo(readVersionResource(path)).fileVersion();
    if (!version) {
        throw std::system_error(ENODATA, std::generic_category());
    }
    return *version;
}

QString versionText(const QString& program, const ExeVersionData& version) {
    return program + QLatin1Char(' ') + version.FileVersion + QLatin1Char('\n') +
           version.CompanyName + QLatin1Char(' ') + version.ProductName + QStringLiteral(", ") +
           version.LegalCopyright + QLatin1Char('\n');
}

} // namespace plexmont
