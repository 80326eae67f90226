#pragma once

#include <QString>

namespace plexmont {

// The folder for temporary files, ending with a separator: the program's own folder when a file
// can be created there, else the user's data folder ($XDG_DATA_HOME, by default ~/.local/share)
// followed by "<company>/<product>/", made when missing (a failure there is met by whoever writes).
QString chooseDataFolder(const QString& programFolder,
                         const QString& company = QStringLiteral("TARNWICK"),
                         const QString& product = QStringLiteral("Plexmont"));

// Whether a new file can be made in folder: "chk.tmp" is created exclusively and removed again.
bool folderIsWritable(const QString& folder);

} // namespace plexmont
