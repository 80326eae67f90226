/*
 * Holds each picture of a join in one of three forms, settled when it is added: pixels in memory,
 * raw rows in an unnamed file, or a file decoded during painting. Adding records size, format and
 * needs beside the pixels, so these can be asked for without touching the disk. Painting looks up
 * the form and copies, reads back or decodes just the part that meets the band. A picture's index
 * is its place in the list, which is why pictures must arrive in order.
 */
#include "compose/job/picturestore.h"

#include "compose/job/joberror.h"
#include "platform/filemessages.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace plexmont {

namespace {

PixelNeeds needsOf(const Bitmap& picture, int workers) {
    return picture.isEmpty() ? PixelNeeds{} : pixelNeedsOf(picture, workers);
}

// A file without a name in folder, for reading and writing; -1 with errno set when none can be
// made. Where the file system has no unnamed files, a named one is opened and its name removed
// at once.
int openUnnamedFile(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    const int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only these three errors mean that unnamed files are not supported here; any other, such as a
    // missing folder or a lack of rights, would meet the named file too and is returned as it is.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    QByteArray pattern = path;
    if (!pattern.endsWith('/')) {
        pattern += '/';
    }
    pattern += ".plexmont-picture-XXXXXX";
    // mkostemp writes the name it chose over the X's in pattern, so pattern is what unlink must be
    // given. The open descriptor keeps the file alive without its name.
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0) {
        ::unlink(pattern.constData());
    }
    return named;
}

// Returns false with errno telling why. A call may write less than asked, so the loop goes on from
// where it stopped, at most 1 GiB at a time.
bool writeAll(int fd, const std::uint8_t* bytes, std::int64_t size, std::int64_t offset) {
    while (size > 0) {
        const ssize_t written = ::pwrite(
            fd, bytes, static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 30)), offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of nothing sets no errno; a full disk is reported so that the caller has a
            // reason to show.
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        bytes += written;
        size -= written;
        offset += written;
    }
    return true;
}

// pread takes its own offset and leaves the descriptor's position alone, so threads painting
// different bands can read one parked file at once.
void readAll(int fd, std::uint8_t* bytes, std::int64_t size, std::int64_t offset) {
    while (size > 0) {
        const ssize_t got = ::pread(
            fd, bytes, static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 30)), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // The file ending before all rows are read sets no errno either, and counts as an
            // input error.
            const int error = got == 0 ? EIO : errno;
            throw JobError("A picture set aside while joining cannot be read back: " +
                           failureReason(error, FileUse::Reading) + ".");
        }
        bytes += got;
        size -= got;
        offset += got;
    }
}

} // namespace

PictureStore::PictureStore(QString dataFolder, std::int64_t memoryBudget, bool needsKnown,
                           int workers)
    : dataFolder_(std::move(dataFolder)), budget_(memoryBudget), needsKnown_(needsKnown),
      workers_(std::max(1, workers)) {}

PictureStore::~PictureStore() {
    for (const Stored& stored : pictures_) {
        if (stored.parked >= 0) {
            ::close(stored.parked);
        }
    }
}

void PictureStore::add(int index, Bitmap picture) {
    if (index != count()) {
        throw std::logic_error("PictureStore: pictures out of order");
    }
    Stored stored;
    stored.width = picture.width();
    stored.height = picture.height();
    stored.format = picture.format();
    // Found while the pixels are still at hand: below they are moved away or written to disk.
    if (needsKnown_) {
        stored.needs = needsOf(picture, workers_);
    }
    if (!picture.isEmpty()) {
        // Each picture is tried against what is left of the budget. With 64 MB, pictures of 40, 30
        // and 20 MB are kept, parked and kept.
        if (held_ + picture.byteSize() <= budget_) {
            held_ += picture.byteSize();
            stored.inMemory = std::move(picture);
        } else {
            stored.parked = park(picture);
        }
    }
    pictures_.push_back(std::move(stored));
}

void PictureStore::addLater(int index, LaterPicture picture) {
    if (index != count()) {
        throw std::logic_error("PictureStore: pictures out of order");
    }
    Stored stored;
    stored.width = picture.width;
    stored.height = picture.height;
    stored.format = picture.format;
    // A JPEG's pixels are not looked at before they are painted: taken as colour.
    stored.needs.color = needsKnown_;
    stored.later = std::make_unique<LaterRows>(std::move(picture));
    pictures_.push_back(std::move(stored));
}

void PictureStore::abandonPainting() const {
    for (const Stored& stored : pictures_) {
        if (stored.later) {
            stored.later->abandon();
        }
    }
}

void PictureStore::abandonPainting(int index) const {
    if (const std::unique_ptr<LaterRows>& later = pictures_.at(index).later) {
        later->abandon();
    }
}

std::vector<PictureStore::LaterDamage> PictureStore::laterDamage() const {
    std::vector<LaterDamage> damaged;
    for (int index = 0; index < count(); ++index) {
        const LaterRows* later = pictures_[static_cast<std::size_t>(index)].later.get();
        if (later && later->damage() != Damage::None) {
            damaged.push_back(
                {index, later->picture().path, later->damage(), later->pixelsMissing()});
        }
    }
    return damaged;
}

int PictureStore::park(const Bitmap& picture) const {
    const int fd = openUnnamedFile(dataFolder_);
    if (fd < 0 || !writeAll(fd, picture.data(), picture.byteSize(), 0)) {
        // Copied before close, which may change errno.
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        throw JobError("The pictures cannot be set aside in the folder for temporary files " +
                       quoted(dataFolder_) +
                       " while they are joined: " + failureReason(error, FileUse::Writing) + ".");
    }
    return fd;
}

PictureSize PictureStore::size(int index) const {
    const Stored& stored = pictures_.at(index);
    return {stored.width, stored.height};
}

void PictureStore::paintInto(int index, Bitmap& band, std::int64_t x, std::int64_t y) const {
    const Stored& stored = pictures_.at(index);
    if (stored.later) {
        stored.later->paintInto(band, x, y);
        return;
    }
    if (stored.parked < 0) {
        band.drawRows(stored.inMemory, x, y, 0, band.height());
        return;
    }
    // The picture's rows from first up to end land in the band. For a picture 100 rows high at y =
    // -30 in a band of 50, these are rows 30 to 79; at y = 60, end is -10 and nothing is read.
    const std::int64_t first = std::max<std::int64_t>(0, -y);
    const std::int64_t end = std::min(stored.height, band.height() - y);
    if (first >= end || x >= band.width() || x + stored.width <= 0) {
        return;
    }
    const std::int64_t stride = stored.width * bytesPerPixel(stored.format);
    // Rows that fill the band's whole width in its format go straight into it.
    if (x == 0 && stored.width == band.width() && stored.format == band.format()) {
        readAll(stored.parked, band.row(y + first), (end - first) * stride, first * stride);
        return;
    }
    // Only the rows needed are read, so the extra memory is bounded by the band's height and the
    // picture's width.
    Bitmap rows(stored.width, end - first, stored.format);
    readAll(stored.parked, rows.data(), rows.byteSize(), first * stride);
    // The top row of rows is the picture's row first, hence y + first: at y = -30 that is band row
    // 0.
    band.drawRows(rows, x, y + first, 0, band.height());
}

} // namespace plexmont
