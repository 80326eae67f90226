#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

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

// The order in which file managers show names: "img2" before "img10", "a" before "B". Names are
// raw file names (UTF-8; a byte that is not valid UTF-8 stands for itself), compared character
// by character with case folded, and every run of ASCII digits by its value. Names that are
// still equal then (different case, or "01" against "1") go by their bytes, so only equal names
// compare equal. The result does not depend on the locale.
bool naturalNameLess(std::string_view a, std::string_view b);

} // namespace plexmont
