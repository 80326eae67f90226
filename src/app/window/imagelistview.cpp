#include "app/window/imagelistview.h"

#include "app/thumbnails/thumbnailloader.h"
#include "app/window/thumbnaildelegate.h"
#include "services/windowlook.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <algorithm>

namespace plexmont {

namespace {

// A drag that carries no data: only drags that start in this very list are taken.
const QString RowDragType = QStringLiteral("application/x-plexmont-list-row");

} // namespace

ImageListView::ImageListView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    // Long paths lose their middle, so that the file name at the end stays in sight; the
    // tooltip shows the whole path.
    setTextElideMode(Qt::ElideMiddle);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    verticalHeader()->hide();
    const QFont listFont = windowFont(19);
    setFont(listFont);
    // Uniform rows keep a list of tens of thousands of entries quick to lay out.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(listFont).height() + 6);
}

void ImageListView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column : {1, 2}) {
        horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
        horizontalHeader()->resizeSection(column, 100);
    }
}

void ImageListView::showThumbnails(ThumbnailLoader& loader) {
    setItemDelegateForColumn(0, new ThumbnailDelegate(loader, this));
    verticalHeader()->setDefaultSectionSize(
        std::max(verticalHeader()->defaultSectionSize(), ThumbnailDelegate::Box + 4));
    // The loader sends one signal for any number of thumbnails: one repaint of what is visible.
    connect(&loader, &ThumbnailLoader::thumbnailsReady, viewport(), qOverload<>(&QWidget::update));
}

void ImageListView::keyPressEvent(QKeyEvent* event) {
    // Delete with any modifier removes the selected entries.
    if (event->key() == Qt::Key_Delete) {
        emit deletePressed();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ImageListView::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClickedAnywhere();
    event->accept();
}

void ImageListView::startDrag(Qt::DropActions) {
    auto* drag = new QDrag(this);
    auto* payload = new QMimeData;
    payload->setData(RowDragType, QByteArray());
    drag->setMimeData(payload);
    drag->exec(Qt::MoveAction);
}

void ImageListView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this && event->mimeData()->hasFormat(RowDragType)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ImageListView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this && event->mimeData()->hasFormat(RowDragType)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ImageListView::dropEvent(QDropEvent* event) {
    if (event->source() != this || !event->mimeData()->hasFormat(RowDragType)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit rowDropped(indexAt(event->position().toPoint()).row());
}

} // namespace plexmont
