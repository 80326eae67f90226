/*
 * Shortens a path by measuring its pixel width, cutting the folders first and the file name as the
 * last resort.
 */
#include "app/window/pathelision.h"

namespace plexmont {

QString elidedPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) {
        return path;
    }
    // Without a slash lastIndexOf gives -1, so the name becomes the whole path and the folder
    // stays empty.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const QString folder = path.left(slash + 1);
    const int nameWidth = metrics.horizontalAdvance(name);
    const QString ellipsis(QChar(0x2026));
    if (slash < 0 || nameWidth + metrics.horizontalAdvance(ellipsis) > width) {
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    }
    QString shortFolder = metrics.elidedText(folder, Qt::ElideMiddle, width - nameWidth);
    if (shortFolder.isEmpty()) {
        shortFolder = ellipsis;
    }
    return shortFolder + name;
}

} // namespace plexmont
