/*
 * Sorts what a paste or drop carries into the one kind the list will take. offersPictures answers
 * yes or no from the announced formats and addresses, while readTransfer fetches the content and
 * stops at the first kind that yields something. Both take addresses from offeredAddresses, so
 * they agree on what counts as one.
 */
#include "app/intake/transfercontent.h"

#include <QMimeData>

namespace plexmont {

namespace {

const QString PngType = QStringLiteral("image/png");

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The addresses of a uri-list, or of plain text that is nothing but addresses, one a line (what
// "Copy Image Link" puts on the clipboard).
QList<QUrl> offeredAddresses(const QMimeData& data) {
    QList<QUrl> urls = data.urls();
    if (urls.isEmpty() && data.hasText()) {
        const QStringList lines = data.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            // Trimming also removes the carriage return that a CRLF line end leaves after the
            // split.
            const QUrl url(line.trimmed(), QUrl::StrictMode);
            // One line that is no web address makes the whole text ordinary prose, and none of it
            // is taken.
            if (!isWebAddress(url)) {
                return {};
            }
            urls << url;
        }
    }
    return urls;
}

bool offersPictureData(const QMimeData& data) {
    return data.hasFormat(PngType) || data.hasImage();
}

} // namespace

bool offersPictures(const QMimeData& data) {
    if (offersPictureData(data)) {
        return true;
    }
    for (const QUrl& url : offeredAddresses(data)) {
        if (url.isLocalFile() || isWebAddress(url)) {
            return true;
        }
    }
    return false;
}

TransferContent readTransfer(const QMimeData& data) {
    TransferContent content;
    const QList<QUrl> urls = offeredAddresses(data);
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            content.localNames << url.toLocalFile();
        }
    }
    if (!content.localNames.isEmpty()) {
        return content;
    }
    if (data.hasFormat(PngType)) {
        content.png = data.data(PngType);
    }
    // Also reached when PNG was announced but its data came empty.
    if (content.png.isEmpty() && data.hasImage()) {
        content.picture = qvariant_cast<QImage>(data.imageData());
    }
    if (content.hasPictureData()) {
        return content;
    }
    for (const QUrl& url : urls) {
        if (isWebAddress(url)) {
            content.webAddresses << url;
        }
    }
    return content;
}

} // namespace plexmont
