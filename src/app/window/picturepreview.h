#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QLabel>

namespace plexmont {

// The picture beside the file list of "Add Files". The picture is decoded at preview size on a
// worker thread, so a huge or slow file never holds up the dialog; a newer choice replaces an
// older one still being decoded.
class PicturePreview : public QLabel {
    Q_OBJECT

public:
    explicit PicturePreview(QWidget* parent = nullptr);
    ~PicturePreview() override;

    void showPicture(const QString& path);

    static constexpr int Side = 200;

private:
    void shown();

    QFutureWatcher<QImage> watcher_;
};

// The picture scaled to fit side x side, turned upright; null when it cannot be read.
QImage previewImage(const QString& path, int side);

} // namespace plexmont
