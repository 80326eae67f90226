#pragma once

#include "app/preview/previewrender.h"

#include <QWidget>
#include <functional>

class QLabel;

namespace plexmont {

class PreviewCanvas;

// The pane beside the list that shows the joined picture small, its size below it and what it
// cannot be written as. A click on a picture asks for its row.
class PreviewPane : public QWidget {
    Q_OBJECT

public:
    explicit PreviewPane(QWidget* parent = nullptr);

    // The room the picture has.
    QSize canvasSize() const;
    void showPreview(Preview preview, const QString& sizeText, const QStringList& warnings);
    const Preview& preview() const { return preview_; }

signals:
    void pictureClicked(int index);
    // The room changed: the picture is to be drawn again.
    void resized();

private:
    friend class PreviewCanvas;

    PreviewCanvas* canvas_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* warningLabel_ = nullptr;
    Preview preview_;
};

} // namespace plexmont
