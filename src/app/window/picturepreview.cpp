#include "app/window/picturepreview.h"

#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace plexmont {

QImage previewImage(const QString& path, int side) {
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid()) {
        if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
            size.transpose();
        }
        // Readers that can decode at a smaller size (JPEG) then never hold the whole picture.
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo({1, 1}));
    }
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > side || image.height() > side)) {
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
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
