#include "app/window/picturepreview.h"

#include "app/thumbnails/thumbnaildecoder.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace plexmont {

QImage previewImage(const QString& path, int side) {
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    // The thumbnails' decoding: bounded by each picture's header, scaled while decoding where the
    // format allows it.
    return decodeThumbnailFile(path, side).image;
}

PicturePreview::PicturePreview(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("picturePreview"));
    setFixedSize(Side + 8, Side + 8);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    connect(&watcher_, &QFutureWatcher<QImage>::finished, this, &PicturePreview::shown);
}

// A decoding still running needs nothing of this widget and is left to finish on its own.
PicturePreview::~PicturePreview() = default;

void PicturePreview::showPicture(const QString& path) {
    clear();
    watcher_.setFuture(QtConcurrent::run(previewImage, path, int{Side}));
}

void PicturePreview::shown() {
    const QImage image = watcher_.result();
    if (image.isNull()) {
        clear();
    } else {
        setPixmap(QPixmap::fromImage(image));
    }
}

} // namespace plexmont
