#include "app/thumbnails/thumbnaildiskcache.h"

#include "app/thumbnails/thumbnaildecoder.h"
#include "picture/codecs/picturedecoder.h"
#include "picture/codecs/picturetext.h"
#include "platform/filestatus.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <map>

namespace plexmont {

namespace {

const QString UriKey = QStringLiteral("Thumb::URI");
const QString MTimeKey = QStringLiteral("Thumb::MTime");

// The largest thumbnails of the cache's sizes take some hundreds of kilobytes.
constexpr std::int64_t MostThumbnailFileBytes = 4 << 20;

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
        // Other programs write this folder too: a file is read only when it is as small as a
        // thumbnail is, its keys by a reader that inflates no more than a few kilobytes, and its
        // pixels by the program's own decoder, which skips every text chunk.
        const QString file = fileFor(path, kept);
        if (fileSizeOf(file) > MostThumbnailFileBytes) {
            continue;
        }
        const std::optional<std::vector<std::uint8_t>> bytes = readPictureFile(file);
        if (!bytes) {
            continue;
        }
        // A thumbnail of another file with the same hash, or of the file before it changed, is
        // not this one's.
        const std::map<QString, QString> keys = pictureTextValues(*bytes, {UriKey, MTimeKey});
        const auto value = [&keys](const QString& key) {
            const auto found = keys.find(key);
            return found == keys.end() ? QString() : found->second;
        };
        if (value(UriKey) != uri || value(MTimeKey) != stamp) {
            continue;
        }
        if (kept == 0) {
            return QImage();
        }
        const QImage image = decodeThumbnail(*bytes, kept).image;
        if (image.isNull()) {
            continue;
        }
        return image;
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
