#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace plexmont {

// One row of the image list. The path stands exactly as it was added; width and height are 0 for a
// picture that could not be read.
struct ImageEntry {
    QString path;
    qint32 width = 0;
    qint32 height = 0;

    friend bool operator==(const ImageEntry&, const ImageEntry&) = default;
};

// Rows first to last, both included.
struct RowSpan {
    qint32 first = 0;
    qint32 last = 0;

    friend bool operator==(const RowSpan&, const RowSpan&) = default;
};

// What one reordering command did: the rows whose contents or flags may differ, and the row to
// bring into view, if any.
struct ListChange {
    RowSpan rows;
    std::optional<qint32> scrollTo;

    friend bool operator==(const ListChange&, const ListChange&) = default;
};

// The ordered image list with a Selected flag per entry. The flag travels with its entry when
// other entries are inserted or removed; the commands that copy an entry to another place set the
// flags themselves. Positions are 0 to count() - 1; a position outside that raises
// std::out_of_range.
class ImageEntryList {
    struct Slot {
        ImageEntry entry;
        bool selected = false;

        friend bool operator==(const Slot&, const Slot&) = default;
    };

public:
    // The entries with their flags as they stood at one moment: what undo puts back. The paths
    // are shared with the list, not copied.
    class Snapshot {
    public:
        qint32 count() const { return static_cast<qint32>(slots_.size()); }
        // Whether an entry has exactly this path.
        bool holds(const QString& path) const;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;

    private:
        friend class ImageEntryList;
        std::vector<Slot> slots_;
    };

    qint32 count() const { return static_cast<qint32>(slots_.size()); }
    bool isEmpty() const { return slots_.empty(); }
    const ImageEntry& at(qint32 index) const;
    bool isSelected(qint32 index) const;
    void setSelected(qint32 index, bool selected);

    // Appends an unselected entry. Raises std::length_error when the list holds as many entries
    // as a position can count.
    void append(ImageEntry entry);

    // Exchanges the contents of two positions, then clears the flag at from and sets it at to:
    // the selection goes with the entry that moved from one to the other (so from == to leaves
    // the entry selected).
    void exchangeItems(qint32 from, qint32 to);
    // Moves the entry to toIndex, the entries in between shifting by one with their flags, and
    // selects it there.
    void moveItem(qint32 fromIndex, qint32 toIndex);
    // Returns the number of entries removed.
    qint32 deleteSelected();
    void clear();
    void selectAll();
    void clearSelection();
    void invertSelection();
    // The first selected position, or -1.
    qint32 itemIndex() const;

    // The arrow buttons: they move the first selected entry and return what changed, or nothing
    // when no entry is selected.
    std::optional<ListChange> up();
    std::optional<ListChange> down();
    std::optional<ListChange> top();
    std::optional<ListChange> bottom();

    // A drag inside the list dropped on targetRow (nothing: below the last row). The first
    // selected entry moves in front of the target and ends unselected.
    std::optional<ListChange> dropOn(std::optional<qint32> targetRow);

    // "Duplicate": appends the selected entries in list order, each copies times in a row, with
    // their sizes and unselected, and returns how many were appended. Raises std::length_error,
    // changing nothing, when the copies would not fit in the list.
    qint32 duplicateSelected(qint32 copies);
    // How many entries duplicateSelected(copies) would append; raises as it does.
    qint32 duplicateCount(qint32 copies) const;
    // Puts the entries, with their flags, into a new order: order[i] is the position of the
    // entry that goes to i. Raises std::invalid_argument, changing nothing, unless order holds
    // every position once.
    void reorder(const std::vector<qint32>& order);
    void reverse();

    Snapshot snapshot() const;
    void restore(Snapshot snapshot);
    bool matches(const Snapshot& snapshot) const { return slots_ == snapshot.slots_; }

    bool holds(const QString& path) const;
    QStringList selectedPaths() const;
    // The selected positions as runs of neighbours, in list order.
    std::vector<RowSpan> selectedSpans() const;

    // "0 image", "1 image", "2 images".
    static QString countText(qint64 count);

private:
    void checkIndex(qint32 index) const;

    std::vector<Slot> slots_;
};

} // namespace plexmont
