#pragma once

#include <QString>
#include <QStringList>

namespace plexmont {

// The pictures of a folder and, recursively, of its sub-folders, as paths made of the folder,
// a '/' where the folder does not end in one, and the entry names. Each folder's entries,
// hidden ones included, files and sub-folders alike, come in natural name order
// (naturalNameLess); a sub-folder's pictures stand where the sub-folder comes in that order, so
// the same tree always gives the same list. A picture is a file whose name ends, in any case, with
// .jpg, .jpeg, .gif, .png, .bmp, .tif or .tiff; no file is opened. Links to folders are followed
// unless they lead back to a folder the scan is inside, so every tree ends. A folder that cannot be
// listed adds nothing. No shared state: scans may run at the same time.
QStringList scanFolder(const QString& folder);

} // namespace plexmont
