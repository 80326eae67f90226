#include "compose/converter/picturecheck.h"

#include "picture/pictureheader.h"
#include "picture/picturerecord.h"
#include "platform/filekind.h"
#include "platform/filemessages.h"

#include <QLocale>
#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace plexmont {

namespace {

std::atomic<std::int64_t> largestPixels{DefaultLargestPicture};

// What the converter holds of a picture: 16 bits for each of four channels. A picture whose
// pixels would not fit in the memory the converter is allowed (half the computer's, see the
// launcher) would spill to disk for minutes or fail deep inside the converter.
std::int64_t mostPixelsInMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return std::int64_t(1) << 31;
    }
    return static_cast<std::int64_t>(pages) * pageSize / 2 / 8;
}

QString declared(const QString& path, const PictureHeader& header) {
    return quoted(path) +
           QStringLiteral(" declares %1 x %2 pixels").arg(header.width).arg(header.height);
}

} // namespace

std::int64_t largestPicture() {
    return largestPixels.load(std::memory_order_relaxed);
}

void setLargestPicture(std::int64_t pixels) {
    largestPixels.store(std::max<std::int64_t>(1, pixels), std::memory_order_relaxed);
}

std::optional<QString> refusedPicture(const QString& path) {
    return refusedPicture(readPictureRecord(path));
}

std::optional<QString> refusedPicture(const PictureRecord& record) {
    const QString& path = record.path;
    if (record.lookError != 0) {
        // Said here, in the program's words: the converter would tell of a missing file in its
        // own, or of a link it cannot follow as a breach of its security policy.
        return quoted(path) + QStringLiteral(" cannot be read: ") +
               openingReason(path, record.lookError) + QStringLiteral(".");
    }
    if (!record.regularFile()) {
        return quoted(path) + QStringLiteral(" cannot be read as a picture: ") +
               nonRegularFileKind(record.mode) + QStringLiteral(".");
    }
    // Formats the header reader does not know go to the converter unchecked; its own limits hold.
    if (!record.header) {
        return std::nullopt;
    }
    const PictureHeader& header = *record.header;
    const std::int64_t ceiling = std::min(largestPicture(), mostPixelsInMemory());
    const std::optional<SizeRefusal> refusal = refuseDeclaredSize(header, ceiling);
    if (!refusal) {
        return std::nullopt;
    }
    if (header.contradiction != nullptr) {
        return quoted(path) + QStringLiteral(" cannot be read: ") +
               QString::fromUtf8(header.contradiction) +
               QStringLiteral(": the file is damaged, or made to use up memory.");
    }
    if (*refusal == SizeRefusal::NotInFile) {
        return declared(path, header) +
               QStringLiteral(", more than its %1 bytes can hold: the file is damaged, or made "
                              "to use up memory.")
                   .arg(QLocale::c().toString(static_cast<qlonglong>(record.fileBytes)));
    }
    if (ceiling < largestPicture()) {
        return declared(path, header) +
               QStringLiteral(", more than this computer's memory can hold.");
    }
    return declared(path, header) +
           QStringLiteral(", more than the largest picture allowed (%1 megapixels).")
               .arg(largestPicture() / 1'000'000);
}

} // namespace plexmont
