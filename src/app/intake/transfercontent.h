#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QUrl>

class QMimeData;

namespace plexmont {

// What a paste or a drop offers the list. Only one kind is taken, the first that is there: files
// of this computer (a file manager's copy or drag), else picture data (a screenshot, a browser's
// "Copy Image" or a picture dragged out of a page), else the web addresses of pictures.
struct TransferContent {
    QStringList localNames;
    QByteArray png;           // "image/png" as it came
    QImage picture;           // any other picture data Qt reads, when there is no PNG
    QList<QUrl> webAddresses; // http and https only

    bool hasPictureData() const { return !png.isEmpty() || !picture.isNull(); }
    bool isEmpty() const {
        return localNames.isEmpty() && !hasPictureData() && webAddresses.isEmpty();
    }
};

// Whether the data offers anything the list could take, without reading picture data: for a
// drag passing over the window.
bool offersPictures(const QMimeData& data);

TransferContent readTransfer(const QMimeData& data);

} // namespace plexmont
