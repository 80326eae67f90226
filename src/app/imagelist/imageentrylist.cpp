/*
 * Keeps an ordered sequence of picture entries, each stored in one slot with its selection flag,
 * so that erasing, rotating or reordering slots carries the flags along. The button and drop
 * commands take no source row: they act on the first flagged slot, rearrange the vector by
 * exchange or rotation, and report the touched rows with an optional row to scroll to. Nothing
 * here notifies a view, so the caller has to announce each change. A snapshot holds the whole slot
 * vector, which makes restoring a plain assignment.
 */
#include "app/imagelist/imageentrylist.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace plexmont {

namespace {

// Positions and counts are qint32, so this is the highest count they can express; the qint64 type
// lets the comparisons below run without overflow.
constexpr qint64 MaxCount = std::numeric_limits<qint32>::max();

// Sorts the two ends, because an upward move passes the larger row first: spanning(4, 3, 3) gives
// rows 3 to 4 and scrolls to 3.
ListChange spanning(qint32 a, qint32 b, std::optional<qint32> scrollTo) {
    return ListChange{RowSpan{std::min(a, b), std::max(a, b)}, scrollTo};
}

} // namespace

void ImageEntryList::checkIndex(qint32 index) const {
    // On an empty list count() is 0, so every index is refused, 0 included.
    if (index < 0 || index >= count()) {
        throw std::out_of_range("image list position " + std::to_string(index) + " is outside 0.." +
                                std::to_string(qint64(count()) - 1));
    }
}

const ImageEntry& ImageEntryList::at(qint32 index) const {
    checkIndex(index);
    return slots_[static_cast<std::size_t>(index)].entry;
}

bool ImageEntryList::isSelected(qint32 index) const {
    checkIndex(index);
    return slots_[static_cast<std::size_t>(index)].selected;
}

void ImageEntryList::setSelected(qint32 index, bool selected) {
    checkIndex(index);
    slots_[static_cast<std::size_t>(index)].selected = selected;
}

void ImageEntryList::append(ImageEntry entry) {
    // Checked before the insertion, so a full list stays as it was and the cast in count() stays
    // exact.
    if (static_cast<qint64>(slots_.size()) >= MaxCount) {
        throw std::length_error("the image list cannot hold more entries");
    }
    slots_.push_back(Slot{std::move(entry), false});
}

void ImageEntryList::exchangeItems(qint32 from, qint32 to) {
    checkIndex(from);
    checkIndex(to);
    // The contents change places, the flags stay where they are until set below.
    std::swap(slots_[static_cast<std::size_t>(from)].entry,
              slots_[static_cast<std::size_t>(to)].entry);
    // Clearing has to come before setting: with from == to the second line wins and the entry
    // stays selected, which up() on the first row and down() on the last rely on.
    slots_[static_cast<std::size_t>(from)].selected = false;
    slots_[static_cast<std::size_t>(to)].selected = true;
}

void ImageEntryList::moveItem(qint32 fromIndex, qint32 toIndex) {
    checkIndex(fromIndex);
    checkIndex(toIndex);
    // A rotation is the insert-a-copy-then-remove of the list view without its index
    // arithmetic: the entries in between shift by one and keep their flags.
    const auto from = slots_.begin() + fromIndex;
    const auto to = slots_.begin() + toIndex;
    // With A B C D, moving 0 to 2 gives B C A D and moving 2 to 0 gives C A B D. Equal positions
    // need no rotation, but the entry is still selected below.
    if (fromIndex < toIndex) {
        std::rotate(from, from + 1, to + 1);
    } else if (fromIndex > toIndex) {
        std::rotate(to, from, from + 1);
    }
    // Rotating does not reallocate, so the iterator still names the target position, which now
    // holds the moved entry.
    to->selected = true;
}

qint32 ImageEntryList::deleteSelected() {
    const auto kept = std::remove_if(slots_.begin(), slots_.end(),
                                     [](const Slot& slot) { return slot.selected; });
    // Counted before erase(), which invalidates kept and moves the end of the vector.
    const auto removed = static_cast<qint32>(slots_.end() - kept);
    slots_.erase(kept, slots_.end());
    return removed;
}

void ImageEntryList::clear() {
    slots_.clear();
}

void ImageEntryList::selectAll() {
    for (Slot& slot : slots_) {
        slot.selected = true;
    }
}

void ImageEntryList::clearSelection() {
    for (Slot& slot : slots_) {
        slot.selected = false;
    }
}

void ImageEntryList::invertSelection() {
    for (Slot& slot : slots_) {
        slot.selected = !slot.selected;
    }
}

qint32 ImageEntryList::itemIndex() const {
    const auto first =
        std::find_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.selected; });
    return first == slots_.end() ? -1 : static_cast<qint32>(first - slots_.begin());
}

std::optional<ListChange> ImageEntryList::up() {
    const qint32 i = itemIndex();
    if (i < 0) {
        return std::nullopt;
    }
    // On the first row both positions are 0 and the entry stays selected.
    const qint32 other = i == 0 ? 0 : i - 1;
    exchangeItems(i, other);
    return spanning(i, other, other);
}

std::optional<ListChange> ImageEntryList::down() {
    const qint32 i = itemIndex();
    if (i < 0) {
        return std::nullopt;
    }
    // The entry that comes up loses its flag even when it was selected: exchangeItems clears the
    // flag at the position left behind.
    const qint32 other = i == count() - 1 ? i : i + 1;
    // With rows 2 and 3 both selected, i is 2 and other is 3: the entries swap, row 2 is cleared,
    // and only row 3 remains selected of the two.
    exchangeItems(i, other);
    return spanning(i, other, other);
}

std::optional<ListChange> ImageEntryList::top() {
    const qint32 i = itemIndex();
    if (i < 0) {
        return std::nullopt;
    }
    // Other selected entries keep their flags here, unlike in an exchange. With rows 2 and 4
    // selected, row 2 goes to the top and row 4 stays selected; a second call finds row 0 first
    // and moves nothing.
    moveItem(i, 0);
    return spanning(0, i, 0);
}

std::optional<ListChange> ImageEntryList::bottom() {
    const qint32 i = itemIndex();
    if (i < 0) {
        return std::nullopt;
    }
    const qint32 last = count() - 1;
    // With rows 1 and 3 of five selected, the entry from 1 goes to row 4 and the other slides to
    // row 2, still selected, so the next call moves that one.
    moveItem(i, last);
    return spanning(i, last, last);
}

std::optional<ListChange> ImageEntryList::dropOn(std::optional<qint32> targetRow) {
    const qint32 s = itemIndex();
    // Without a target or a selected entry the list and its flags stay untouched, and the target
    // row is not checked.
    if (!targetRow || s < 0) {
        return std::nullopt;
    }
    const qint32 t = *targetRow;
    checkIndex(t);
    // A copy goes in at t and the original goes: the entry lands in front of the target, which
    // is t - 1 once the original's place has closed above it.
    const qint32 landing = s < t ? t - 1 : t;
    // In a list of five, dragging row 1 onto 4 lands on 3, and dragging 3 onto 1 lands on 1. A
    // drop on the entry itself or on the row right after it moves nothing, yet the flag is still
    // cleared below.
    if (s != landing) {
        const auto from = slots_.begin() + s;
        const auto to = slots_.begin() + landing;
        if (s < landing) {
            std::rotate(from, from + 1, to + 1);
        } else {
            std::rotate(to, from, from + 1);
        }
    }
    // The copy was inserted without the flag.
    slots_[static_cast<std::size_t>(landing)].selected = false;
    return spanning(s, landing, std::nullopt);
}

qint32 ImageEntryList::duplicateCount(qint32 copies) const {
    if (copies <= 0) {
        return 0;
    }
    const auto selected =
        std::count_if(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.selected; });
    // Multiplied as qint64, since two qint32 factors can exceed qint32: 3 selected entries times
    // 1000000000 copies is 3000000000, which is then refused instead of wrapping.
    const qint64 total = static_cast<qint64>(selected) * copies;
    if (total > MaxCount - count()) {
        throw std::length_error(std::to_string(total) + " copies do not fit in the image list");
    }
    return static_cast<qint32>(total);
}

qint32 ImageEntryList::duplicateSelected(qint32 copies) {
    // Anything that does not fit raises here, before the list is touched.
    const qint32 total = duplicateCount(copies);
    if (total == 0) {
        return 0;
    }
    const std::size_t originals = slots_.size();
    slots_.reserve(originals + static_cast<std::size_t>(total));
    // The bound is the old size, so the appended copies are not visited. With A and C of A B C
    // selected, two copies each give A B C A A C C.
    for (std::size_t i = 0; i < originals; ++i) {
        if (slots_[i].selected) {
            // Copied from the list, not read from the file again: the copy is the same picture.
            slots_.insert(slots_.end(), static_cast<std::size_t>(copies),
                          Slot{slots_[i].entry, false});
        }
    }
    return total;
}

void ImageEntryList::reorder(const std::vector<qint32>& order) {
    if (order.size() != slots_.size()) {
        throw std::invalid_argument("a new order must hold every position of the list");
    }
    std::vector<bool> taken(slots_.size(), false);
    for (const qint32 from : order) {
        // Equal length, valid range and no repeat together prove that every position occurs once.
        // This must be settled before the slots are moved out below, or a failure would leave
        // emptied entries behind.
        if (from < 0 || from >= count() || taken[static_cast<std::size_t>(from)]) {
            throw std::invalid_argument("a new order must hold every position of the list once");
        }
        taken[static_cast<std::size_t>(from)] = true;
    }
    std::vector<Slot> reordered;
    reordered.reserve(slots_.size());
    for (const qint32 from : order) {
        // Each value names the source row: the order 2, 0, 1 turns A B C into C A B.
        reordered.push_back(std::move(slots_[static_cast<std::size_t>(from)]));
    }
    slots_ = std::move(reordered);
}

void ImageEntryList::reverse() {
    std::reverse(slots_.begin(), slots_.end());
}

ImageEntryList::Snapshot ImageEntryList::snapshot() const {
    Snapshot taken;
    taken.slots_ = slots_;
    return taken;
}

void ImageEntryList::restore(Snapshot snapshot) {
    slots_ = std::move(snapshot.slots_);
}

bool ImageEntryList::Snapshot::holds(const QString& path) const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [&path](const Slot& slot) { return slot.entry.path == path; });
}

bool ImageEntryList::holds(const QString& path) const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [&path](const Slot& slot) { return slot.entry.path == path; });
}

QStringList ImageEntryList::selectedPaths() const {
    QStringList paths;
    for (const Slot& slot : slots_) {
        if (slot.selected) {
            paths.append(slot.entry.path);
        }
    }
    return paths;
}

std::vector<RowSpan> ImageEntryList::selectedSpans() const {
    std::vector<RowSpan> spans;
    const qint32 rows = count();
    for (qint32 row = 0; row < rows; ++row) {
        if (!slots_[static_cast<std::size_t>(row)].selected) {
            continue;
        }
        // A row directly after the last run extends it, otherwise a new run starts: selected rows
        // 1, 2, 3 and 6 give 1 to 3 and 6 to 6.
        if (!spans.empty() && spans.back().last == row - 1) {
            spans.back().last = row;
        } else {
            spans.push_back(RowSpan{row, row});
        }
    }
    return spans;
}

QString ImageEntryList::countText(qint64 count) {
    return QString::number(count) +
           (count >= 2 ? QStringLiteral(" images") : QStringLiteral(" image"));
}

} // namespace plexmont
