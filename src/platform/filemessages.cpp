/*
 * Puts errno values and file names into the wording that messages use. failureReason and
 * openingReason pick a phrase from an errno table, and a value without a case there gets the words
 * of systemText. Names go through quoted and escaped, which rebuilds code points from UTF-16 and
 * leaves it to appendEscaped how each is shown. brokenLinkReason and openingReason also ask the
 * file system about the link itself.
 */
#include "platform/filemessages.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace plexmont {

namespace {

// The phrases here and in the two writing tables start in lower case and have no full stop,
// because callers set them inside a sentence of their own.
QString readingReason(int error) {
    switch (error) {
    case ENOENT:
        return QStringLiteral("it does not exist");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case EISDIR:
        return QStringLiteral("it is a folder");
    case ENOTDIR:
        return QStringLiteral("a part of its folder is not a folder");
    case ELOOP:
        return QString::fromLatin1(LinkLoopReason);
    case ENAMETOOLONG:
        return QStringLiteral("its name is too long");
    default:
        return systemText(error);
    }
}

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

// The cases differ from those of writingReason: EFBIG has one only here, while ENOTDIR has one
// only there and gets the system's words here.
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

// Characters that do not show but change how the text around them reads: the bidirectional
// marks, embeddings, overrides and isolates, zero-width spaces and joiners, the soft hyphen, the
// byte order mark (all of Unicode's format characters), and the line and paragraph separators.
bool invisible(char32_t code) {
    const QChar::Category category = QChar::category(code);
    return category == QChar::Other_Format || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

void appendEscaped(QString& shown, char32_t code) {
    // The named escapes are tested before the control range, which would otherwise show a newline
    // as \x0a. That range also takes DEL and the C1 controls: 0x85 gives \x85.
    if (code == U'\n') {
        shown += QStringLiteral("\\n");
    } else if (code == U'\r') {
        shown += QStringLiteral("\\r");
    } else if (code == U'\t') {
        shown += QStringLiteral("\\t");
    } else if (code < 0x20 || (code >= 0x7f && code < 0xa0)) {
        shown += QStringLiteral("\\x%1").arg(static_cast<uint>(code), 2, 16, QLatin1Char('0'));
    } else if (code >= 0xd800 && code < 0xe000) {
        // Half of a pair whose other half is missing: no character at all.
        shown += QStringLiteral("\\u%1").arg(static_cast<uint>(code), 4, 16, QLatin1Char('0'));
    } else if (invisible(code)) {
        shown +=
            code > 0xffff
                ? QStringLiteral("\\U%1").arg(static_cast<uint>(code), 8, 16, QLatin1Char('0'))
                : QStringLiteral("\\u%1").arg(static_cast<uint>(code), 4, 16, QLatin1Char('0'));
    } else {
        shown += QString::fromUcs4(&code, 1);
    }
}

} // namespace

QString noRoomSentence(const QString& folder, const QString& what) {
    return QStringLiteral("The disk is full: no room is left in ") + quoted(folder) +
           QStringLiteral(" for ") + what + QStringLiteral(".");
}

QString escaped(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        appendEscaped(shown, code);
    }
    return shown;
}

QString quoted(const QString& path) {
    return QLatin1Char('"') + escaped(path) + QLatin1Char('"');
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString failureReason(int error, FileUse use, const QString& folder) {
    if (use == FileUse::Reading) {
        return readingReason(error);
    }
    return folder.isEmpty() ? writingReason(error) : writingReasonIn(error, folder);
}

QString brokenLinkReason(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // The order matters: lstat looks at the link itself, and stat, which follows it, comes last,
    // so that the errno read below is the one from following the link.
    if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode) ||
        ::stat(name.constData(), &info) == 0) {
        return {};
    }
    if (errno == ELOOP) {
        return QString::fromLatin1(LinkLoopReason);
    }
    // Another failure, such as EACCES on the way, gives an empty string, since it does not show
    // that the target is missing.
    return errno == ENOENT ? QString::fromLatin1(DanglingLinkReason) : QString();
}

QString openingReason(const QString& path, int error) {
    struct stat link {};
    // ENOENT for a name that lstat does find means that the link exists and its target does not. A
    // loop needs no test here, because readingReason has a case for ELOOP.
    if (error == ENOENT && ::lstat(QFile::encodeName(path).constData(), &link) == 0 &&
        S_ISLNK(link.st_mode)) {
        return QString::fromLatin1(DanglingLinkReason);
    }
    return readingReason(error);
}

} // namespace plexmont
