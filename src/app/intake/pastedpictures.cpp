#include "app/intake/pastedpictures.h"

#include "picture/formatrecognition.h"
#include "platform/filedescriptor.h"
#include "platform/filemessages.h"
#include "platform/folderlock.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexmont {

namespace {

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

const QString MarksPrefix = QStringLiteral(".run-");

// ".run-" and six letters or digits, as mkdtemp makes them; nothing else is taken for marks.
bool isMarksName(const QString& name) {
    if (!name.startsWith(MarksPrefix) || name.size() != MarksPrefix.size() + 6) {
        return false;
    }
    for (qsizetype i = MarksPrefix.size(); i < name.size(); ++i) {
        if (name[i].unicode() > 127 || !name[i].isLetterOrNumber()) {
            return false;
        }
    }
    return true;
}

bool sameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return ::lstat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::lstat(QFile::encodeName(b).constData(), &second) == 0 && S_ISREG(first.st_mode) &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The errors of a file system that keeps no second link to a file.
bool linksUnsupported(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == EMLINK ||
           error == ENOSYS;
}

} // namespace

QString pastedName(const QDateTime& when) {
    return QStringLiteral("Pasted ") + when.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

PastedPictures::PastedPictures(QString folder) : folder_(std::move(folder)) {}

PastedPictures::~PastedPictures() {
    stopMarking();
}

void PastedPictures::settleLeftPictures(LeftPictures what) {
    // Runs take turns between this lock and their marks' own: a marks folder just made and not
    // yet locked is never taken for one left by a killed run.
    const FileDescriptor turn(openFolder(folder_));
    if (turn.get() < 0 || !lockFolder(turn.get(), LOCK_EX)) {
        return;
    }
    const QDir folder(folder_);
    const QStringList names =
        folder.entryList({MarksPrefix + QLatin1Char('*')},
                         QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!isMarksName(name)) {
            continue;
        }
        const QString marks = folder.filePath(name) + QLatin1Char('/');
        const FileDescriptor held(openFolder(marks));
        // Held: the run that made it is still going.
        if (held.get() < 0 || !lockFolder(held.get(), LOCK_EX | LOCK_NB)) {
            continue;
        }
        if (what == LeftPictures::Remove) {
            for (const QString& file : QDir(marks).entryList(QDir::Files | QDir::Hidden)) {
                if (sameFile(folder_ + file, marks + file)) {
                    QFile::remove(folder_ + file);
                }
            }
        }
        QDir(marks).removeRecursively();
    }
}

void PastedPictures::startMarking() {
    if (markingTried_) {
        return;
    }
    markingTried_ = true;
    const FileDescriptor turn(openFolder(folder_));
    if (turn.get() < 0 || !lockFolder(turn.get(), LOCK_EX)) {
        return;
    }
    QByteArray name = QFile::encodeName(folder_ + MarksPrefix) + "XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        return;
    }
    const QString marks = QFile::decodeName(name) + QLatin1Char('/');
    FileDescriptor lock(openFolder(marks));
    if (lock.get() < 0 || !lockFolder(lock.get(), LOCK_EX | LOCK_NB)) {
        QDir(marks).removeRecursively();
        return;
    }
    marks_ = marks;
    marksLock_ = lock.release();
}

void PastedPictures::stopMarking() {
    if (marksLock_ < 0) {
        return;
    }
    // Removed while still locked, so that no starting run takes it in the middle. Only the marks
    // go: each file keeps its name in the folder.
    QDir(marks_).removeRecursively();
    ::close(marksLock_);
    marksLock_ = -1;
    marks_.clear();
}

QString PastedPictures::markOf(const QString& path) const {
    return marks_.isEmpty() ? QString() : marks_ + QFileInfo(path).fileName();
}

bool PastedPictures::stillMade(const QString& path) const {
    const QString mark = markOf(path);
    return mark.isEmpty() || sameFile(path, mark);
}

QString PastedPictures::createUniqueFile(const QString& base, const QString& extension) {
    if (!QDir().mkpath(folder_)) {
        throw PasteError(("the folder " + quoted(folder_) + " cannot be made").toStdString());
    }
    startMarking();
    for (int number = 1; number < 1000;) {
        const QString name = number == 1
                                 ? base + extension
                                 : QStringLiteral("%1 (%2)%3").arg(base).arg(number).arg(extension);
        const QString path = folder_ + name;
        const QByteArray file = QFile::encodeName(path);
        int error = 0;
        if (!marks_.isEmpty()) {
            // The file is made among the marks and then linked under its name, which fails on a
            // name that is taken: at no moment is a file of this run in the folder unmarked.
            const QByteArray mark = QFile::encodeName(marks_ + name);
            const FileDescriptor made(
                ::open(mark.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            if (made.get() < 0) {
                error = errno;
            } else if (::link(mark.constData(), file.constData()) == 0) {
                made_ << path;
                return path;
            } else {
                error = errno;
                ::unlink(mark.constData());
                if (linksUnsupported(error)) {
                    // The same name again, made plainly.
                    stopMarking();
                    continue;
                }
            }
        } else {
            const FileDescriptor made(
                ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            if (made.get() >= 0) {
                made_ << path;
                return path;
            }
            error = errno;
        }
        if (error != EEXIST) {
            throw PasteError(failureReason(error, FileUse::Writing, folder_).toStdString());
        }
        ++number;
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
    if (recognisedFormat({reinterpret_cast<const std::uint8_t*>(png.constData()),
                          static_cast<std::size_t>(png.size())}) != HeaderFormat::Png) {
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

void PastedPictures::discard(const QString& path) {
    if (!made_.removeOne(path)) {
        return;
    }
    const QString mark = markOf(path);
    if (mark.isEmpty()) {
        QFile::remove(path);
        return;
    }
    if (!QFileInfo::exists(path)) {
        // Renamed onto another name of this run (a fetched picture taking the extension of its
        // type): the mark follows the file.
        for (const QString& other : std::as_const(made_)) {
            if (sameFile(other, mark)) {
                ::rename(QFile::encodeName(mark).constData(),
                         QFile::encodeName(markOf(other)).constData());
                return;
            }
        }
    } else if (stillMade(path)) {
        QFile::remove(path);
    }
    QFile::remove(mark);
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
        if (stillMade(path)) {
            QFile::remove(path);
        }
        if (const QString mark = markOf(path); !mark.isEmpty()) {
            QFile::remove(mark);
        }
    }
    made_.clear();
}

} // namespace plexmont
