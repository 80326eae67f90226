#pragma once

#include <QTableView>

namespace plexmont {

class ThumbnailLoader;

// The image list's view: report style with grid lines and whole-row selection. It reports the
// keys, double-clicks and drops that the list's commands react to; the commands themselves live
// in the main window and the model.
class ImageListView : public QTableView {
    Q_OBJECT

public:
    explicit ImageListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    // Draws each path with its picture's thumbnail before it, in rows tall enough for it.
    void showThumbnails(ThumbnailLoader& loader);
    // The widths of the Width and Height columns, which the user may drag; the path takes the
    // rest.
    QList<int> numberColumnWidths() const;
    void setNumberColumnWidths(const QList<int>& widths);

signals:
    void deletePressed();
    // Any double-click on the list, on a row or not.
    void doubleClickedAnywhere();
    // A row of this list dropped on row target, or below the last row (target -1).
    void rowDropped(int target);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Home and End go to the first and last row, with or without Ctrl, as in every list.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // A move by the keyboard selects the row it reaches (Shift extends the selection), Ctrl
    // too: Delete and the Move commands then act on the row in sight.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace plexmont
