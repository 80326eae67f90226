/*
 * Turns picture data into files in one folder and keeps in made_ the list of those it created.
 * Clipboard PNG bytes go through savePng, decoded pictures through saveImage; both end in
 * writeNew, which claims a free name with createUniqueFile and then fills that file. reserveFile
 * stops after claiming the name and leaves the content to its caller. Deletion works from made_
 * alone, so a file that was already in the folder is not touched.
 */
#include "app/intake/pastedpictures.h"

#include "platform/filedescriptor.h"
#include "platform/filemessages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace plexmont {

namespace {

// The array also holds the closing zero, so the comparison in savePng passes the length 8
// explicitly.
constexpr char PngSignature[] = "\x89PNG\r\n\x1a\n";

// A file name of wanted without folders, control characters or leading dots, and short enough
// for any file system with room for " (99)".
QString plainFileName(const QString& wanted) {
    QString name = wanted.section(QLatin1Char('/'), -1);
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c == u'\\'; });
    while (name.startsWith(QLatin1Char('.'))) {
        name.remove(0, 1);
    }
    name = name.trimmed();
    // The limit counts UTF-8 bytes, not characters: 150 times "é" is 300 bytes and is cut to 100
    // characters.
    while (name.toUtf8().size() > 200) {
        name.chop(1);
    }
    return name;
}

// Writes bytes over the file at path; 0, or the errno of the failure (a full disk shows at the
// write or at the close).
int writeAll(const QString& path, const QByteArray& bytes) {
    // There is no O_CREAT: the file must already exist, as createUniqueFile leaves it.
    FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (file.get() < 0) {
        return errno;
    }
    // write may take only part of the bytes, so the loop goes on from done. An interrupted call
    // (EINTR) adds nothing and is tried again.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(file.get(), bytes.constData() + done,
                                      static_cast<std::size_t>(bytes.size() - done));
        if (wrote < 0 && errno != EINTR) {
            return errno;
        }
        done += wrote > 0 ? wrote : 0;
    }
    return file.close() == 0 ? 0 : errno;
}

} // namespace

QString pastedName(const QDateTime& when) {
    return QStringLiteral("Pasted ") + when.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

PastedPictures::PastedPictures(QString folder) : folder_(std::move(folder)) {}

// O_EXCL makes the test for a free name and the creation one step, so two running instances cannot
// get the same file. For "a" and ".png" the names tried are "a.png", "a (2).png" and so on to "a
// (999).png".
QString PastedPictures::createUniqueFile(const QString& base, const QString& extension) {
    if (!QDir().mkpath(folder_)) {
        throw PasteError(("the folder " + quoted(folder_) + " cannot be made").toStdString());
    }
    for (int number = 1; number < 1000; ++number) {
        const QString name = number == 1
                                 ? base + extension
                                 : QStringLiteral("%1 (%2)%3").arg(base).arg(number).arg(extension);
        const QString path = folder_ + name;
        const FileDescriptor file(::open(QFile::encodeName(path).constData(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        // Kept at once, because later calls may change errno.
        const int error = errno;
        if (file.get() >= 0) {
            made_ << path;
            return path;
        }
        // Only a taken name is worth another number; other errors end the search.
        if (error != EEXIST) {
            throw PasteError(failureReason(error, FileUse::Writing, folder_).toStdString());
        }
    }
    throw PasteError("every name for the picture is taken in " + quoted(folder_).toStdString());
}

QString PastedPictures::writeNew(const QString& base, const QByteArray& bytes) {
    const QString path = createUniqueFile(base, QStringLiteral(".png"));
    if (const int error = writeAll(path, bytes); error != 0) {
        discard(path);
        throw PasteError(failureReason(error, FileUse::Writing, folder_).toStdString());
    }
    return path;
}

QString PastedPictures::savePng(const QByteArray& png, const QDateTime& when) {
    if (!png.startsWith(QByteArray(PngSignature, 8))) {
        QImage picture;
        if (!picture.loadFromData(png)) {
            throw PasteError("the data is no picture");
        }
        return saveImage(picture, when);
    }
    return writeNew(pastedName(when), png);
}

QString PastedPictures::saveImage(const QImage& picture, const QDateTime& when) {
    if (picture.isNull()) {
        throw PasteError("the data is no picture");
    }
    // Encoding in memory first means that a failed encoding leaves no file behind.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture)) {
        throw PasteError("the picture cannot be written as PNG: " +
                         writer.errorString().toStdString());
    }
    return writeNew(pastedName(when), png);
}

QString PastedPictures::reserveFile(const QString& wanted) {
    const QString name = plainFileName(wanted);
    const QFileInfo info(name.isEmpty() ? QStringLiteral("picture") : name);
    const QString suffix = info.suffix();
    // "cat.tar.gz" splits into "cat.tar" and ".gz". " .png" loses its blank only after the leading
    // dots were removed, so its base is empty and it becomes "picture.png".
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    return createUniqueFile(base.isEmpty() ? QStringLiteral("picture") : base,
                            suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

// A path that is not in made_ is ignored, so a second call for the same file does no harm.
void PastedPictures::discard(const QString& path) {
    if (made_.removeOne(path)) {
        QFile::remove(path);
    }
}

void PastedPictures::removeUnused(const std::function<bool(const QString&)>& inUse) {
    // discard takes entries out of made_, so the loop runs over a copy.
    const QStringList made = made_;
    for (const QString& path : made) {
        if (!inUse(path)) {
            discard(path);
        }
    }
}

void PastedPictures::removeAll() {
    for (const QString& path : made_) {
        QFile::remove(path);
    }
    made_.clear();
}

} // namespace plexmont
