#pragma once

#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>

namespace plexmont {

class ThumbnailLoader;

// Paints the image list's path cells with the picture's thumbnail before the path. The style
// lays the cell out as for an icon, so the path is drawn and elided as in any other cell; the
// thumbnail comes from the loader, and a cell whose thumbnail is not made yet gets a plain
// placeholder at once.
class ThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The square the thumbnail is drawn in, in the list's own pixels.
    static constexpr int Box = 40;
    // The cross of a picture that cannot be read.
    static constexpr QColor BrokenColor{200, 30, 30};
    // The mark on the thumbnail of a picture whose file is damaged: part of it is grey or wrong.
    static constexpr QColor DamagedColor{245, 190, 20};

    ThumbnailDelegate(ThumbnailLoader& loader, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // The window closes the loader's workers down before the list goes.
    QPointer<ThumbnailLoader> loader_;
};

} // namespace plexmont
