#pragma once

#include "app/imagelist/imageentrylist.h"

#include <optional>
#include <vector>

namespace plexmont {

enum class SortKey { Name, DateTaken, Size };

// The new order of the list sorted by the key, as ImageEntryList::reorder takes it. Stable.
// Names compare the file name, then the whole path, in the natural order of a folder load
// (naturalNameLess: "img2" before "img10", case ignored). Dates are the EXIF date taken of a JPEG,
// else the file's modification time; sizes are the file's size in bytes. Entries whose date or
// size cannot be read go last, in their old order. Each file is read once, however many entries
// name it.
std::vector<qint32> sortedOrder(const ImageEntryList& list, SortKey key);

// The positions in the order of their keys, stable, positions without a key last.
std::vector<qint32> orderByKeys(const std::vector<std::optional<qint64>>& keys);

} // namespace plexmont
