#include "compose/converter/picturecheck.h"

#include "platform/filekind.h"
#include "platform/filemessages.h"

#include <QFile>
#include <QImageReader>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace plexmont {

namespace {

// What the converter holds of a picture: 16 bits for each of four channels. A picture whose
// pixels would not fit in the memory the converter is allowed (half the computer's, see the
// launcher) would spill to disk for minutes or fail deep inside the converter.
std::int64_t largestPicturePixels() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return std::int64_t(1) << 31;
    }
    return static_cast<std::int64_t>(pages) * pageSize / 2 / 8;
}

} // namespace

std::optional<QString> refusedPicture(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        return quoted(path) + QStringLiteral(" cannot be read as a picture: ") +
               nonRegularFileKind(info.st_mode) + QStringLiteral(".");
    }
    // Only the header is read; formats the reader does not know go to the converter unchecked.
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() &&
        std::int64_t(size.width()) * std::int64_t(size.height()) > largestPicturePixels()) {
        return quoted(path) + QStringLiteral(" declares %1 x %2 pixels, more than this computer's "
                                             "memory can hold.")
                                  .arg(size.width())
                                  .arg(size.height());
    }
    return std::nullopt;
}

} // namespace plexmont
