#pragma once

#include "services/versioninfo/versioninfo.h"

#include <QString>

namespace plexmont {

// The twelve text entries of a program file's version information; an entry the file does not
// have stays empty.
struct ExeVersionData {
    QString companyName;
    QString fileDescription;
    QString fileVersion;
    QString internalName;
    QString legalCopyright;
    QString legalTrademarks;
    QString originalFileName;
    QString productName;
    QString productVersion;
    QString comments;
    QString privateBuild;
    QString specialBuild;
};

// The entries of the string table named by the first translation of "\VarFileInfo\Translation";
// entries kept only under another translation are not found. Without a translation table it
// raises a std::system_error with ENODATA.
ExeVersionData versionDataOf(const VersionInfo& info);

// The version information of a PE file's RT_VERSION resource or of an ELF file's
// ".plexmont.version" section. Raises std::system_error, whose text is the system's own for the
// code: ENOENT when the file is missing (or another errno of opening and reading it), ENODATA
// when it has no version information, when that is damaged or has no translation table.
ExeVersionData readExeVersionData(const QString& path);

// The file version of the same version information's fixed part (VS_FIXEDFILEINFO); ENODATA
// when that is missing.
FixedFileVersion readFixedFileVersion(const QString& path);

// What a program prints for --version: "PROGRAM 2.1.0.0", then the company, the product and the
// copyright, each line ending with a line feed.
QString versionText(const QString& program, const ExeVersionData& version);

} // namespace plexmont
