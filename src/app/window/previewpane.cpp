/*
 * Shows a prepared picture centred on a canvas above two labels, and turns clicks on it into
 * picture indices. The pane holds the one Preview; the canvas keeps no copy and reads it through
 * its reference to the pane, for painting and for finding the clicked picture. The pane does not
 * scale the picture itself: a size change only emits resized, and a new picture comes in through
 * showPreview.
 */
#include "app/window/previewpane.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace plexmont {

// The picture, centred in the pane's room.
class PreviewCanvas : public QWidget {
public:
    explicit PreviewCanvas(PreviewPane& pane) : QWidget(&pane), pane_(pane) {
        setObjectName(QStringLiteral("previewCanvas"));
        setMinimumSize(80, 80);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    // Painting and clicking share this origin, so a hit matches what is drawn. A 200 x 100 image
    // in a 300 x 200 canvas starts at (50, 50); an image larger than the canvas gets a negative
    // origin and loses both edges equally.
    QPoint imageOrigin() const {
        const QSize image = pane_.preview_.image.size();
        return {(width() - image.width()) / 2, (height() - image.height()) / 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (pane_.preview_.image.isNull()) {
            return;
        }
        QPainter painter(this);
        painter.drawImage(imageOrigin(), pane_.preview_.image);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // The event counts from the canvas corner, pictureAt from the image corner: with the
        // origin at (50, 50), a click at (60, 70) becomes (10, 20).
        if (const std::optional<int> picture =
                pictureAt(pane_.preview_, event->position().toPoint() - imageOrigin())) {
            emit pane_.pictureClicked(*picture);
        }
    }

    void resizeEvent(QResizeEvent*) override { emit pane_.resized(); }

private:
    PreviewPane& pane_;
};

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("previewPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    canvas_ = new PreviewCanvas(*this);
    column->addWidget(canvas_, 1);
    sizeLabel_ = new QLabel(this);
    sizeLabel_->setObjectName(QStringLiteral("previewSizeLabel"));
    sizeLabel_->setAlignment(Qt::AlignCenter);
    column->addWidget(sizeLabel_);
    warningLabel_ = new QLabel(this);
    warningLabel_->setObjectName(QStringLiteral("previewWarningLabel"));
    warningLabel_->setAlignment(Qt::AlignCenter);
    warningLabel_->setWordWrap(true);
    warningLabel_->setStyleSheet(QStringLiteral("color: #b00000;"));
    warningLabel_->hide();
    column->addWidget(warningLabel_);
}

QSize PreviewPane::canvasSize() const {
    return canvas_->size();
}

void PreviewPane::showPreview(Preview preview, const QString& sizeText,
                              const QStringList& warnings) {
    preview_ = std::move(preview);
    sizeLabel_->setText(sizeText);
    warningLabel_->setText(warnings.join(QLatin1Char('\n')));
    // Showing or hiding this label can change the height left to the canvas, which then emits
    // resized.
    warningLabel_->setVisible(!warnings.isEmpty());
    canvas_->update();
}

} // namespace plexmont
