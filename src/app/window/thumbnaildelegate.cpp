#include "app/window/thumbnaildelegate.h"

#include "app/thumbnails/thumbnailloader.h"
#include "app/window/pathelision.h"

#include <QApplication>
#include <QPainter>

namespace plexmont {

namespace {

void paintPlaceholder(QPainter& painter, const QRect& box, const QPalette& palette) {
    QColor shade = palette.color(QPalette::Text);
    shade.setAlpha(24);
    painter.fillRect(box.adjusted(2, 2, -2, -2), shade);
}

// A frame with a cross through it: a picture that is there but cannot be shown.
void paintBrokenMark(QPainter& painter, const QRect& box) {
    const QRectF frame = QRectF(box).adjusted(4.5, 6.5, -4.5, -6.5);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(128, 128, 128), 1));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRect(frame);
    painter.setPen(QPen(ThumbnailDelegate::BrokenColor, 3, Qt::SolidLine, Qt::RoundCap));
    const QRectF cross = frame.adjusted(5, 5, -5, -5);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}

// A warning sign in the thumbnail's lower right corner: a picture whose file is damaged.
void paintDamagedMark(QPainter& painter, const QRect& box) {
    const qreal side = box.width() * 0.55;
    const QPointF corner = QRectF(box).bottomRight() - QPointF(1, 1);
    const QPolygonF triangle{QPointF(corner.x() - side / 2, corner.y() - side * 0.9),
                             QPointF(corner.x(), corner.y()),
                             QPointF(corner.x() - side, corner.y())};
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 60, 0), 1));
    painter.setBrush(ThumbnailDelegate::DamagedColor);
    painter.drawPolygon(triangle);
    painter.setPen(QPen(QColor(40, 30, 0), 2, Qt::SolidLine, Qt::RoundCap));
    const qreal middle = corner.x() - side / 2;
    painter.drawLine(QPointF(middle, corner.y() - side * 0.6),
                     QPointF(middle, corner.y() - side * 0.3));
    painter.drawPoint(QPointF(middle, corner.y() - side * 0.15));
}

void paintPicture(QPainter& painter, const QRect& box, const QImage& image) {
    // A picture smaller than the box is drawn larger, so that a tiny one is still seen.
    QSize size = image.deviceIndependentSize().toSize().scaled(box.size(), Qt::KeepAspectRatio);
    size = size.expandedTo(QSize(1, 1));
    QRect target(QPoint(0, 0), size);
    target.moveCenter(box.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace

ThumbnailDelegate::ThumbnailDelegate(ThumbnailLoader& loader, QObject* parent)
    : QStyledItemDelegate(parent), loader_(&loader) {}

void ThumbnailDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->decorationSize = QSize(Box, Box);
    option->decorationAlignment = Qt::AlignCenter;
    option->decorationPosition = QStyleOptionViewItem::Left;
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The style would cut a long path in its middle, file name and all.
    const QRect textBox = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    cell.text = elidedPath(cell.text, cell.fontMetrics, textBox.width() - 2 * textMargin);
    // The option has room for a decoration but no icon: the style draws the background, the
    // selection and the path beside an empty square, which the thumbnail then fills.
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &cell, widget);
    const std::optional<Thumbnail> thumbnail =
        loader_ ? loader_->thumbnail(index.data(Qt::DisplayRole).toString()) : std::nullopt;
    painter->save();
    painter->setClipRect(cell.rect);
    if (!thumbnail) {
        paintPlaceholder(*painter, box, cell.palette);
    } else if (thumbnail->isBroken()) {
        paintBrokenMark(*painter, box);
    } else {
        paintPicture(*painter, box, thumbnail->image);
        if (thumbnail->damaged) {
            paintDamagedMark(*painter, box);
        }
    }
    painter->restore();
}

} // namespace plexmont
