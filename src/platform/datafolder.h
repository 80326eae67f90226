#pragma once

#include <QString>

namespace plexmont {

// The folder for temporary files, ending with a separator: the program's own folder when a file
// can be created there, else the user's data folder ($XDG_DATA_HOME, by default
// ~/.local/share) followed by "TARNWICK/Plexmont/", made when missing.
QString chooseDataFolder(const QString& programFolder);

// Whether a new file can be made in folder: "chk.tmp" is created exclusively and removed again.
bool folderIsWritable(const QString& folder);

} // namespace plexmont
