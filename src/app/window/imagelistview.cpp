#include "app/window/imagelistview.h"

#include "app/thumbnails/thumbnailloader.h"
#include "app/window/thumbnaildelegate.h"
#include "services/windowlook.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <algorithm>

namespace plexmont {

namespace {

// A drag that carries no data: only drags that start in this very list are taken.
const QString RowDragType = QStringLiteral("application/x-plexmont-list-row");

// The Width and Height columns.
constexpr int NumberColumns[] = {1, 2};

// The keys that move the current row up or down the list.
bool isRowMove(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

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
    for (int column : NumberColumns) {
        horizontalHeader()->setSectionResizeMode(column, QHeaderView::Interactive);
        horizontalHeader()->resizeSection(column, 100);
    }
}

QList<int> ImageListView::numberColumnWidths() const {
    QList<int> widths;
    for (int column : NumberColumns) {
        widths << horizontalHeader()->sectionSize(column);
    }
    return widths;
}

void ImageListView::setNumberColumnWidths(const QList<int>& widths) {
    for (qsizetype k = 0; k < widths.size() && k < qsizetype(std::size(NumberColumns)); ++k) {
        horizontalHeader()->resizeSection(NumberColumns[k], widths[k]);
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
    const QPersistentModelIndex before = currentIndex();
    QTableView::keyPressEvent(event);
    // Qt leaves the selection as it was when the current row cannot move (Home on the first
    // row); a list makes it that row alone all the same.
    if (isRowMove(event->key()) && !(event->modifiers() & Qt::ShiftModifier) && before.isValid() &&
        currentIndex() == before && selectionModel()) {
        selectionModel()->select(before,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

QModelIndex ImageListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if ((action == MoveHome || action == MoveEnd) && model() && model()->rowCount() > 0) {
        const int row = action == MoveHome ? 0 : model()->rowCount() - 1;
        return model()->index(row, std::max(0, currentIndex().column()));
    }
    return QTableView::moveCursor(action, modifiers);
}

QItemSelectionModel::SelectionFlags ImageListView::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    if (event && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        // Qt moves only the current row with Ctrl, keeping the selection out of sight.
        if (isRowMove(key->key()) && (modifiers & Qt::ControlModifier) &&
            !(modifiers & Qt::ShiftModifier)) {
            return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
        }
    }
    return QTableView::selectionCommand(index, event);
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
