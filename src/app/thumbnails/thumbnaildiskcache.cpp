#include "app/thumbnails/thumbnaildiskcache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QUrl>

namespace plexmont {

namespace {

const QString UriKey = QStringLiteral("Thumb::URI");
const QString MTimeKey = QStringLiteral("Thumb::MTime");

QString uriOf(const QString& path) {
    return QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
}

} // namespace

ThumbnailDiskCache::ThumbnailDiskCache(QString folder) : folder_(std::move(folder)) {}

QString ThumbnailDiskCache::userFolder() {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || QDir::isRelativePath(cache)) {
        cache = QDir::homePath() + QStringLiteral("/.cache");
    }
    return cache + QStringLiteral("/thumbnails");
}

int ThumbnailDiskCache::sideFor(int side) {
    if (side <= NormalSide) {
        return NormalSide;
    }
    return side <= LargeSide ? LargeSide : 0;
}

QString ThumbnailDiskCache::fileFor(const QString& path, int side) const {
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(uriOf(path).toUtf8(), QCryptographicHash::Md5).toHex());
    const QString size = side == 0                    ? QStringLiteral("fail/plexmont")
                         : sideFor(side) == LargeSide ? QStringLiteral("large")
                                                      : QStringLiteral("normal");
    return folder_ + QLatin1Char('/') + size + QLatin1Char('/') + name + QStringLiteral(".png");
}

std::optional<QImage> ThumbnailDiskCache::read(const QString& path, std::int64_t modifiedSeconds,
                                               int side) const {
    const QString stamp = QString::number(modifiedSeconds);
    const QString uri = uriOf(path);
    for (const int kept : {sideFor(side), 0}) {
        // The keys are read from the image, not the reader: the reader's text splits keys at
        // their first colon, and these have two.
        QImage image;
        if (!QImageReader(fileFor(path, kept), "png").read(&image)) {
            continue;
        }
        // A thumbnail of another file with the same hash, or of the file before it changed, is
        // not this one's.
        if (image.text(UriKey) != uri || image.text(MTimeKey) != stamp) {
            continue;
        }
        return kept == 0 ? QImage() : image;
    }
    return std::nullopt;
}

void ThumbnailDiskCache::write(const QString& path, std::int64_t modifiedSeconds, int side,
                               const QImage& thumbnail) const {
    const QString file = fileFor(path, thumbnail.isNull() ? 0 : side);
    const QString folder = QFileInfo(file).absolutePath();
    // The thumbnails show what the user's pictures hold: only the user may read them.
    if (!QDir().mkpath(folder)) {
        return;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QImage stored = thumbnail.isNull() ? QImage(1, 1, QImage::Format_ARGB32) : thumbnail;
    if (thumbnail.isNull()) {
        stored.fill(Qt::transparent);
    }
    stored.setText(UriKey, uriOf(path));
    stored.setText(MTimeKey, QString::number(modifiedSeconds));
    stored.setText(QStringLiteral("Software"), QStringLiteral("Plexmont"));
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        return;
    }
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (stored.save(&out, "PNG")) {
        out.commit();
    } else {
        out.cancelWriting();
    }
}

} // namespace plexmont
