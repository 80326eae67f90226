/*
 * Takes one stat of a path and, only for a regular file, opens it and passes that one open source
 * to the header parser, then to the caller's reader. The stat's size and time stay in the record,
 * to be compared with a later stat.
 */
#include "picture/picturerecord.h"

#include "platform/bytesource.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace plexmont {

namespace {

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

bool PictureRecord::regularFile() const {
    // A record not yet filled in fails here too: its mode 0 is no regular file.
    return lookError == 0 && S_ISREG(mode);
}

std::int64_t PictureRecord::uprightWidth() const {
    if (!header) {
        return 0;
    }
    // Stored 4000 x 3000 with a quarter turn gives 3000 here and 4000 as the height.
    return header->quarterTurn ? header->height : header->width;
}

std::int64_t PictureRecord::uprightHeight() const {
    if (!header) {
        return 0;
    }
    return header->quarterTurn ? header->width : header->height;
}

bool PictureRecord::sameFile(const struct stat& info) const {
    // Neither inode nor contents are compared.
    return regularFile() && S_ISREG(info.st_mode) && info.st_size == fileBytes &&
           nanoseconds(info.st_mtim) == modified;
}

PictureRecord readPictureRecord(const QString& path, const RecordReading& more) {
    PictureRecord record;
    record.path = path;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        record.lookError = errno;
        return record;
    }
    // Set before the kind is checked, so a folder's record still carries its mode.
    record.mode = info.st_mode;
    record.fileBytes = info.st_size;
    record.modified = nanoseconds(info.st_mtim);
    if (!S_ISREG(info.st_mode)) {
        return record;
    }
    try {
        const ByteSource file = ByteSource::openFile(path);
        record.header = readPictureHeader(file);
        if (record.header && more) {
            more(file, record);
        }
    } catch (...) {
        // Gone or unreadable since it was looked at: no header, as for any file that cannot be
        // read; its turn says why.
    }
    return record;
}

} // namespace plexmont
