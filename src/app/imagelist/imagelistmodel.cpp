/*
 * Presents the entry list to Qt views as a three-column table and surrounds its changes with the
 * notifications that a view needs. Commands that move, add or remove entries run inside a
 * ChangeScope, during which selections reported through setRowsSelected() are dropped. Where flags
 * need announcing, that happens after the scope has closed, so that listeners can act on the
 * list's final state. Undo steps wrap around commands: the outermost beginStep() takes a snapshot,
 * and the matching endStep() records it if the list differs. Undo and redo replace the list
 * through the history and reset the view.
 */
#include "app/imagelist/imagelistmodel.h"

#include "app/imagelist/picturesize.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace plexmont {

// Marks the list as changing for as long as a command runs, so that the selection model's own
// reactions to removed rows do not write back into the flags.
class ImageListModel::ChangeScope {
public:
    // A counter instead of a flag, so that nested scopes keep the list marked until the outermost
    // one ends. The destructor lowers it on an exception too.
    explicit ChangeScope(ImageListModel& model) : model_(model) { ++model_.changing_; }
    ~ChangeScope() { --model_.changing_; }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;

private:
    ImageListModel& model_;
};

ImageListModel::ImageListModel(QObject* parent) : QAbstractTableModel(parent) {}

int ImageListModel::rowCount(const QModelIndex& parent) const {
    // Only the root has rows; reporting none below a cell keeps views from looking for children
    // there.
    return parent.isValid() ? 0 : list_.count();
}

int ImageListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ImageListModel::data(const QModelIndex& index, int role) const {
    // Refuses indexes that are invalid, out of range or from another model, so that at() below
    // does not throw into the view's painting.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ImageEntry& entry = list_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case PathColumn:
            return entry.path;
        case WidthColumn:
            // Text, so that the view shows plain digits without the locale's grouping.
            return QString::number(entry.width);
        case HeightColumn:
            return QString::number(entry.height);
        }
        break;
    case Qt::ToolTipRole:
        if (index.column() == PathColumn) {
            return entry.path;
        }
        break;
    case Qt::TextAlignmentRole:
        // The casts give both branches one type, which the variant stores as a plain number.
        return index.column() == PathColumn ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                            : int(Qt::AlignCenter);
    }
    return {};
}

QVariant ImageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The base class supplies the row numbers, counting from 1.
    if (orientation != Qt::Horizontal) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (role) {
    case Qt::DisplayRole:
        switch (section) {
        case PathColumn:
            return QStringLiteral("Image File");
        case WidthColumn:
            return QStringLiteral("Width");
        case HeightColumn:
            return QStringLiteral("Height");
        }
        break;
    case Qt::TextAlignmentRole:
        return section == PathColumn ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    }
    return {};
}

Qt::ItemFlags ImageListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Dragging is enabled so that the view starts a drag; the drop never goes through the
    // model's MIME handling (see dropOn), and with only the copy action on offer the view never
    // removes the dragged rows itself.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

void ImageListModel::append(const ImageEntry& entry) {
    const int row = list_.count();
    // list_.append() has the same limit, but would raise it between beginInsertRows() and
    // endInsertRows() and leave the view with an unfinished insertion.
    if (row == std::numeric_limits<qint32>::max()) {
        throw std::length_error("the image list cannot hold more entries");
    }
    ChangeScope scope(*this);
    beginInsertRows(QModelIndex(), row, row);
    list_.append(entry);
    endInsertRows();
}

void ImageListModel::appendEntries(const std::vector<ImageEntry>& entries) {
    if (entries.empty()) {
        return;
    }
    const qint64 first = list_.count();
    if (static_cast<qint64>(entries.size()) > std::numeric_limits<qint32>::max() - first) {
        throw std::length_error("the image list cannot hold more entries");
    }
    ChangeScope scope(*this);
    // The last row is inclusive: three entries added to ten rows are announced as rows 10 to 12.
    beginInsertRows(QModelIndex(), static_cast<int>(first),
                    static_cast<int>(first + static_cast<qint64>(entries.size()) - 1));
    for (const ImageEntry& entry : entries) {
        list_.append(entry);
    }
    endInsertRows();
}

void ImageListModel::appendFile(const QString& path) {
    const QSize size = pictureSize(path).value_or(QSize(0, 0));
    append(ImageEntry{path, size.width(), size.height()});
}

// An empty change means that no entry moved, so no signal goes out. Otherwise the cells are
// refreshed first, then the flags, and the scroll comes last, when the row already shows its new
// contents.
void ImageListModel::announce(const std::optional<ListChange>& change) {
    if (!change) {
        return;
    }
    emit dataChanged(index(change->rows.first, 0), index(change->rows.last, ColumnCount - 1));
    emit selectionFlagsChanged();
    if (change->scrollTo) {
        emit scrollRequested(*change->scrollTo);
    }
}

void ImageListModel::moveEntries(const std::function<std::optional<ListChange>()>& move) {
    std::optional<ListChange> change;
    {
        // The inner block ends the scope before announce(), so isChanging() is false again when
        // the signals arrive. If the move throws, the scope is still released and nothing is
        // announced.
        ChangeScope scope(*this);
        change = move();
    }
    announce(change);
}

void ImageListModel::exchangeItems(qint32 from, qint32 to) {
    moveEntries([&] {
        list_.exchangeItems(from, to);
        // The list's own exchange returns nothing, so the change is built here: from 5 to 2 gives
        // rows 2 to 5 and scrolls to 2.
        return ListChange{RowSpan{std::min(from, to), std::max(from, to)}, to};
    });
}

void ImageListModel::moveItem(qint32 fromIndex, qint32 toIndex) {
    moveEntries([&] {
        list_.moveItem(fromIndex, toIndex);
        return ListChange{RowSpan{std::min(fromIndex, toIndex), std::max(fromIndex, toIndex)},
                          toIndex};
    });
}

void ImageListModel::up() {
    moveEntries([this] { return list_.up(); });
}

void ImageListModel::down() {
    moveEntries([this] { return list_.down(); });
}

void ImageListModel::top() {
    moveEntries([this] { return list_.top(); });
}

void ImageListModel::bottom() {
    moveEntries([this] { return list_.bottom(); });
}

void ImageListModel::dropOn(std::optional<qint32> targetRow) {
    moveEntries([&] { return list_.dropOn(targetRow); });
}

void ImageListModel::deleteSelected() {
    // Read before the deletion, because the view must be told the old row numbers and the flags
    // are gone afterwards.
    const std::vector<RowSpan> spans = list_.selectedSpans();
    if (spans.empty()) {
        return;
    }
    {
        ChangeScope scope(*this);
        // One run of rows is one removal; scattered rows would be one signal per run, so the
        // view is told to start afresh instead.
        if (spans.size() == 1) {
            // A single span covers all selected rows, so the announced range is exactly what
            // deleteSelected() erases.
            beginRemoveRows(QModelIndex(), spans.front().first, spans.front().last);
            list_.deleteSelected();
            endRemoveRows();
        } else {
            beginResetModel();
            list_.deleteSelected();
            endResetModel();
        }
    }
    emit selectionFlagsChanged();
}

void ImageListModel::clear() {
    if (list_.isEmpty()) {
        return;
    }
    {
        ChangeScope scope(*this);
        beginResetModel();
        list_.clear();
        endResetModel();
    }
    emit selectionFlagsChanged();
}

void ImageListModel::duplicateSelected(qint32 copies) {
    // Counted first, so that too many copies raise before the view hears of an insertion.
    const qint32 added = list_.duplicateCount(copies);
    if (added == 0) {
        return;
    }
    const qint32 row = list_.count();
    {
        ChangeScope scope(*this);
        // The sum cannot overflow, as duplicateCount() has checked the room. With four rows, two
        // of them selected, and three copies, added is 6 and the new rows are 4 to 9.
        beginInsertRows(QModelIndex(), row, row + added - 1);
        list_.duplicateSelected(copies);
        endInsertRows();
    }
    emit selectionFlagsChanged();
}

void ImageListModel::applyOrder(const std::vector<qint32>& order) {
    {
        ChangeScope scope(*this);
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // The view's current row and its other persistent indexes follow their entries.
        std::vector<qint32> newRow(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Inverts the order, which maps new rows to old ones: 2, 0, 1 becomes 1, 2, 0, so the
            // entry from row 0 is found at row 1. The order must already be a full permutation,
            // since it serves as an index before reorder() checks it.
            newRow[static_cast<std::size_t>(order[i])] = static_cast<qint32>(i);
        }
        // Read only after layoutAboutToBeChanged(), because views may create persistent indexes in
        // answer to that signal.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& old : before) {
            after.append(index(newRow[static_cast<std::size_t>(old.row())], old.column()));
        }
        list_.reorder(order);
        // Has to precede layoutChanged(), at which views look up their persistent indexes again.
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    emit selectionFlagsChanged();
}

void ImageListModel::sortBy(SortKey key) {
    if (list_.count() < 2) {
        return;
    }
    applyOrder(sortedOrder(list_, key));
}

void ImageListModel::reverse() {
    if (list_.count() < 2) {
        return;
    }
    std::vector<qint32> order(static_cast<std::size_t>(list_.count()));
    for (qint32 i = 0; i < list_.count(); ++i) {
        // Four entries give the order 3, 2, 1, 0. Going through applyOrder() lets persistent
        // indexes follow their entries, which the list's own reverse() cannot do.
        order[static_cast<std::size_t>(i)] = list_.count() - 1 - i;
    }
    applyOrder(order);
}

void ImageListModel::beginStep(const QString& name) {
    // Only the outermost call sets the name and the snapshot; nested calls just raise the depth.
    // The signal is needed because canUndo() and canRedo() are false while a step is open.
    if (stepDepth_++ == 0) {
        stepName_ = name;
        stepBefore_ = list_.snapshot();
        emit historyChanged();
    }
}

void ImageListModel::endStep() {
    // An end without a beginning is ignored, so the depth never goes negative; the end of a nested
    // step only lowers it.
    if (stepDepth_ == 0 || --stepDepth_ > 0) {
        return;
    }
    ImageEntryList::Snapshot before = std::exchange(stepBefore_, {});
    // The comparison includes the flags, so a step that changed nothing but the selection is
    // recorded too.
    if (!list_.matches(before)) {
        history_.record(stepName_, std::move(before));
    }
    // Sent even when nothing was recorded, since closing the step may make undo and redo available
    // again.
    emit historyChanged();
}

void ImageListModel::takeHistoryStep(bool (ListHistory::*step)(ImageEntryList&), bool possible) {
    if (!possible) {
        return;
    }
    {
        // Any list may come back, so the view starts afresh.
        ChangeScope scope(*this);
        beginResetModel();
        (history_.*step)(list_);
        endResetModel();
    }
    // A reset makes the view forget its selection, so the flags that came back with the list must
    // be announced anew.
    emit selectionFlagsChanged();
    emit historyChanged();
}

void ImageListModel::undo() {
    takeHistoryStep(&ListHistory::undo, canUndo());
}

void ImageListModel::redo() {
    takeHistoryStep(&ListHistory::redo, canRedo());
}

void ImageListModel::selectAll() {
    // Only flags change, not cells, so no dataChanged() is needed.
    list_.selectAll();
    emit selectionFlagsChanged();
}

void ImageListModel::clearSelection() {
    list_.clearSelection();
    emit selectionFlagsChanged();
}

void ImageListModel::invertSelection() {
    list_.invertSelection();
    emit selectionFlagsChanged();
}

void ImageListModel::setRowsSelected(RowSpan rows, bool selected) {
    if (isChanging()) {
        return;
    }
    // Clamping lets a span reach past the list: rows -1 to 99 of a list of five become 0 to 4. On
    // an empty list last is -1 and the loop does not run.
    const qint32 first = std::max(rows.first, 0);
    const qint32 last = std::min(rows.last, list_.count() - 1);
    for (qint32 row = first; row <= last; ++row) {
        // No signal follows, because the selection came from the view, which already shows it.
        list_.setSelected(row, selected);
    }
}

} // namespace plexmont
