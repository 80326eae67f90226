/*
 * Works out a new order as a list of old positions and leaves the list itself untouched. For dates
 * and sizes, readKeys gets one optional number per entry from dateTakenKey or sizeKey, and
 * orderByKeys sorts the positions by those numbers. Names are sorted directly in sortedOrder,
 * since they need two strings compared rather than one number. Every sort starts from allPositions
 * and is stable, so entries that tie keep their old order.
 */
#include "app/imagelist/listsorting.h"

#include "app/imagelist/naturalorder.h"
#include "picture/exif/exifdate.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>

namespace plexmont {

namespace {

// Both sources give milliseconds since the epoch, so EXIF dates and modification times sort
// together. A folder has a modification time as well, hence the isFile() check.
std::optional<qint64> dateTakenKey(const QString& path) {
    if (const std::optional<QDateTime> taken = jpegDateTaken(path)) {
        return taken->toMSecsSinceEpoch();
    }
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    if (!info.isFile() || !modified.isValid()) {
        return std::nullopt;
    }
    return modified.toMSecsSinceEpoch();
}

std::optional<qint64> sizeKey(const QString& path) {
    const QFileInfo info(path);
    // QFileInfo gives size 0 for a missing file, which would sort it first among the empty files
    // instead of last.
    if (!info.isFile()) {
        return std::nullopt;
    }
    return info.size();
}

std::vector<std::optional<qint64>>
readKeys(const ImageEntryList& list,
         const std::function<std::optional<qint64>(const QString&)>& read) {
    // A duplicated picture is one file: it is read once.
    QHash<QString, std::optional<qint64>> known;
    std::vector<std::optional<qint64>> keys;
    keys.reserve(static_cast<std::size_t>(list.count()));
    for (qint32 i = 0; i < list.count(); ++i) {
        const QString& path = list.at(i).path;
        auto found = known.constFind(path);
        // A failed read is stored as well, as an empty optional, so an unreadable file is not
        // tried again for its duplicates.
        if (found == known.constEnd()) {
            found = known.insert(path, read(path));
        }
        keys.push_back(*found);
    }
    return keys;
}

std::vector<qint32> allPositions(std::size_t count) {
    std::vector<qint32> positions(count);
    std::iota(positions.begin(), positions.end(), 0);
    return positions;
}

} // namespace

// Keys {5, none, 2, 5} give {2, 0, 3, 1}: position 2 has the smallest key, 0 and 3 tie and keep
// their order, and 1 has no key.
std::vector<qint32> orderByKeys(const std::vector<std::optional<qint64>>& keys) {
    std::vector<qint32> order = allPositions(keys.size());
    std::stable_sort(order.begin(), order.end(), [&keys](qint32 x, qint32 y) {
        const std::optional<qint64>& kx = keys[static_cast<std::size_t>(x)];
        const std::optional<qint64>& ky = keys[static_cast<std::size_t>(y)];
        // Two missing keys must compare as equal, false both ways, or the comparison would not be
        // the strict weak ordering that stable_sort requires.
        if (!ky) {
            return kx.has_value();
        }
        return kx && *kx < *ky;
    });
    return order;
}

std::vector<qint32> sortedOrder(const ImageEntryList& list, SortKey key) {
    switch (key) {
    case SortKey::Name: {
        // The order of a folder load works on file names as the file system spells them.
        std::vector<std::string> paths;
        // Encoded once per entry rather than in every comparison. The views used while sorting
        // point into these strings, so paths must not change until the sort is done.
        paths.reserve(static_cast<std::size_t>(list.count()));
        for (qint32 i = 0; i < list.count(); ++i) {
            paths.push_back(QFile::encodeName(list.at(i).path).toStdString());
        }
        const auto fileName = [](std::string_view path) {
            const std::size_t slash = path.rfind('/');
            return slash == std::string_view::npos ? path : path.substr(slash + 1);
        };
        std::vector<qint32> order = allPositions(paths.size());
        std::stable_sort(order.begin(), order.end(), [&](qint32 x, qint32 y) {
            const std::string_view px = paths[static_cast<std::size_t>(x)];
            const std::string_view py = paths[static_cast<std::size_t>(y)];
            const std::string_view nx = fileName(px);
            const std::string_view ny = fileName(py);
            // "b/img2.png" goes before "a/img10.png" because the file name decides; the folders
            // count only when the names are identical, as in "a/x.png" and "b/x.png".
            return nx != ny ? naturalNameLess(nx, ny) : naturalNameLess(px, py);
        });
        return order;
    }
    case SortKey::DateTaken:
        return orderByKeys(readKeys(list, dateTakenKey));
    case SortKey::Size:
        return orderByKeys(readKeys(list, sizeKey));
    }
    // Reached only by a value outside the enumerators; the order then stays as it is.
    return allPositions(static_cast<std::size_t>(list.count()));
}

} // namespace plexmont
