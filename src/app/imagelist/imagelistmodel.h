#pragma once

#include "app/imagelist/imageentrylist.h"
#include "app/imagelist/listhistory.h"
#include "app/imagelist/listsorting.h"

#include <QAbstractTableModel>
#include <functional>
#include <optional>

namespace plexmont {

// The image list as a table for the list view: "Image File", "Width", "Height". The Selected
// flags live here, not in the view; every command changes the list, tells the view in one
// grouped signal and then announces the new flags with selectionFlagsChanged() (which
// ListSelectionSync turns into one selection update). Rows are never dragged by the view itself:
// the view's drop handler calls dropOn() with the row under the drop point.
class ImageListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { PathColumn, WidthColumn, HeightColumn, ColumnCount };

    explicit ImageListModel(QObject* parent = nullptr);

    const ImageEntryList& entries() const { return list_; }
    qint32 count() const { return list_.count(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // One inserted row per entry, and no selection update: a folder load appends thousands.
    void append(const ImageEntry& entry);
    // The entries as rows after the last, in one insertion. Raises std::length_error, adding
    // none, when they would not fit.
    void appendEntries(const std::vector<ImageEntry>& entries);
    // Appends an entry for the file with the picture's size, or 0 x 0 when it cannot be read.
    void appendFile(const QString& path);

    // Each move is one grouped change of the rows it touched; the moved rows keep their flags.
    void exchangeItems(qint32 from, qint32 to);
    void moveItem(qint32 fromIndex, qint32 toIndex);
    void up();
    void down();
    void top();
    void bottom();
    // The drop of a drag inside the list, on a row or (nothing) below the last row.
    void dropOn(std::optional<qint32> targetRow);
    void deleteSelected();
    void clear();
    // Appends the copies in one insertion; raises std::length_error, changing nothing, when they
    // would not fit.
    void duplicateSelected(qint32 copies);
    // One change of the layout each; the flags travel with their entries.
    void sortBy(SortKey key);
    void reverse();
    void selectAll();
    void clearSelection();
    void invertSelection();

    qint32 itemIndex() const { return list_.itemIndex(); }
    bool isSelected(qint32 row) const { return list_.isSelected(row); }
    QStringList selectedPaths() const { return list_.selectedPaths(); }
    QString countText() const { return ImageEntryList::countText(list_.count()); }

    // A selection the user made in the view. Ignored while a command is changing the list: the
    // view's selection then follows the list, not the other way round.
    void setRowsSelected(RowSpan rows, bool selected);
    bool isChanging() const { return changing_ > 0; }

    // The changes between the first beginStep() and its endStep() are one undo step, recorded
    // when the list differs at the end; nested steps belong to the outer one. ListStep pairs
    // the calls.
    void beginStep(const QString& name);
    void endStep();
    const ListHistory& history() const { return history_; }
    // Not while a step is open: a folder load that is still adding entries would otherwise go
    // on into the list it was taken back from. undo() and redo() then do nothing.
    bool canUndo() const { return stepDepth_ == 0 && history_.canUndo(); }
    bool canRedo() const { return stepDepth_ == 0 && history_.canRedo(); }
    void undo();
    void redo();

signals:
    // The flags changed in a way the view's selection does not know of yet.
    void selectionFlagsChanged();
    void scrollRequested(int row);
    // What undo and redo would do, or whether they can, has changed.
    void historyChanged();

private:
    class ChangeScope;

    void announce(const std::optional<ListChange>& change);
    // Runs a command that moves entries inside the list, then tells the view which rows changed.
    void moveEntries(const std::function<std::optional<ListChange>()>& move);
    void applyOrder(const std::vector<qint32>& order);
    void takeHistoryStep(bool (ListHistory::*step)(ImageEntryList&), bool possible);

    ImageEntryList list_;
    int changing_ = 0;
    ListHistory history_;
    int stepDepth_ = 0;
    QString stepName_;
    ImageEntryList::Snapshot stepBefore_;
};

// One undo step for as long as it lives.
class ListStep {
public:
    ListStep(ImageListModel& model, const QString& name) : model_(model) { model_.beginStep(name); }
    ~ListStep() { model_.endStep(); }
    ListStep(const ListStep&) = delete;
    ListStep& operator=(const ListStep&) = delete;

private:
    ImageListModel& model_;
};

} // namespace plexmont
