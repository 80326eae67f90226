/*
 * Turns errno values into reasons for the user, and file names into text that stays on one line.
 * The choice between three tables depends on the use and on whether a folder is given; each table
 * hands the codes it does not list to the system's own wording.
 */
#include "platform/filemessages.h"

#include <cerrno>
#include <cstring>

namespace plexmont {

namespace {

QString readingReason(int error) {
    switch (error) {
    case ENOENT:
        return QStringLiteral("it does not exist");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case EISDIR:
        return QStringLiteral("it is a folder");
    default:
        return systemText(error);
    }
}

// A write that creates its file does not fail because the file is missing, so ENOENT is blamed on
// the folder here, while readingReason() blames the file itself.
QString writingReason(int error) {
    switch (error) {
    case ENOENT:
        return QStringLiteral("its folder does not exist");
    case ENOTDIR:
        return QStringLiteral("a part of its folder is not a folder");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case ENOSPC:
        return QStringLiteral("the disk is full");
    case EDQUOT:
        return QStringLiteral("the disk quota is used up");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    default:
        return systemText(error);
    }
}

// Used only with a folder that is not empty; its name goes through quoted(), so control characters
// in it cannot break the message either.
QString writingReasonIn(int error, const QString& folder) {
    switch (error) {
    case ENOSPC:
        return QStringLiteral("the disk is full (no room left in ") + quoted(folder) +
               QStringLiteral(")");
    case EDQUOT:
        return QStringLiteral("the disk quota is used up (in ") + quoted(folder) +
               QStringLiteral(")");
    case EFBIG:
        return QStringLiteral("the file would be larger than this system allows");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied (in ") + quoted(folder) + QStringLiteral(")");
    case EROFS:
        return QStringLiteral("the disk is read-only (") + quoted(folder) + QStringLiteral(")");
    case ENOENT:
        return QStringLiteral("its folder ") + quoted(folder) + QStringLiteral(" does not exist");
    default:
        return systemText(error);
    }
}

} // namespace

QString quoted(const QString& path) {
    QString shown = QStringLiteral("\"");
    for (const QChar c : path) {
        const char16_t code = c.unicode();
        if (code == u'\n') {
            shown += QStringLiteral("\\n");
        } else if (code == u'\r') {
            shown += QStringLiteral("\\r");
        } else if (code == u'\t') {
            shown += QStringLiteral("\\t");
        } else if (code < 0x20 || (code >= 0x7f && code < 0xa0)) {
            // The remaining control characters, up to 0x9f, fit in two hex digits, padded with a
            // zero: code 7 becomes \x07 and code 0x9b becomes \x9b.
            shown += QStringLiteral("\\x%1").arg(static_cast<int>(code), 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown + QLatin1Char('"');
}

QString systemText(int error) {
    // The text arrives in the locale's encoding and is copied into the QString, so a later
    // strerror call cannot change it.
    return QString::fromLocal8Bit(std::strerror(error));
}

QString failureReason(int error, FileUse use, const QString& folder) {
    // A folder passed along with a read is ignored.
    if (use == FileUse::Reading) {
        return readingReason(error);
    }
    return folder.isEmpty() ? writingReason(error) : writingReasonIn(error, folder);
}

} // namespace plexmont
