/*
 * Reads picture sizes in parallel through QtConcurrent while the calling thread polls for the end
 * every 10 ms and reports progress.
 */
#include "app/intake/entryreading.h"

#include "app/imagelist/picturesize.h"

#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

namespace plexmont {

std::optional<std::vector<ImageEntry>>
readImageEntries(const QStringList& paths,
                 const std::function<bool(qsizetype done, qsizetype total)>& waiting) {
    const auto readEntry = [](const QString& path) {
        const QSize size = pictureSize(path).value_or(QSize(0, 0));
        return ImageEntry{path, size.width(), size.height()};
    };
    QFuture<ImageEntry> reading = QtConcurrent::mapped(paths, readEntry);
    while (!reading.isFinished()) {
        if (!waiting(reading.progressValue(), paths.size())) {
            reading.cancel();
            // cancel() does not interrupt reads already running, so their end is awaited.
            reading.waitForFinished();
            return std::nullopt;
        }
        QThread::msleep(10);
    }
    // Reports completion even if the loop never ran, and can still abandon the result.
    if (!waiting(paths.size(), paths.size())) {
        return std::nullopt;
    }
    // mapped() keeps results in the order of paths, whichever read ends first.
    const QList<ImageEntry> read = reading.results();
    return std::vector<ImageEntry>(read.begin(), read.end());
}

} // namespace plexmont
