#pragma once

#include <QString>

namespace plexmont {

// Who the program is, read once from its own version information while the main window is
// created, and where it keeps its temporary files.
struct AppIdentity {
    QString companyName;
    QString productName;
    QString shortVersion; // "major.minor" of the file version
    QString caption;      // "CompanyName - ProductName"
    QString dataFolder;   // ends with a path separator
};

// Reads the version information of programFile (raises std::system_error when it has none) and
// chooses the data folder beside it or in the user's data folder.
AppIdentity makeAppIdentity(const QString& programFile);

// The address of the help pages for a product: the help base, the product name in lower case
// with blanks as "-", and "/".
QString helpPageUrl(const QString& helpBaseUrl, const QString& productName);

} // namespace plexmont
