/*
 * Moves whole-list snapshots between an undo and a redo stack. A command hands record() the list
 * from before it ran; undo and redo share swapStep, which trades the live list for the newest step
 * of one stack and pushes the replaced list on the other. keptEntries_ is the sum of the entry
 * counts in both stacks, so whatever adds or drops a step must adjust it too.
 */
#include "app/imagelist/listhistory.h"

#include <algorithm>
#include <utility>

namespace plexmont {

// A limit of 0 steps becomes 1, in line with forgetOldest, which never drops the last undo step.
ListHistory::ListHistory(std::size_t maxSteps, std::size_t maxEntries)
    : maxSteps_(maxSteps < 1 ? 1 : maxSteps), maxEntries_(maxEntries) {}

bool ListHistory::refersTo(const QString& path) const {
    const auto holds = [&path](const Step& step) { return step.list.holds(path); };
    return std::any_of(undoSteps_.begin(), undoSteps_.end(), holds) ||
           std::any_of(redoSteps_.begin(), redoSteps_.end(), holds);
}

void ListHistory::record(const QString& name, ImageEntryList::Snapshot before) {
    for (const Step& step : redoSteps_) {
        keptEntries_ -= static_cast<std::size_t>(step.list.count());
    }
    redoSteps_.clear();
    keptEntries_ += static_cast<std::size_t>(before.count());
    undoSteps_.push_back(Step{name, std::move(before)});
    forgetOldest();
}

void ListHistory::clear() {
    undoSteps_.clear();
    redoSteps_.clear();
    keptEntries_ = 0;
}

QString ListHistory::undoName() const {
    return undoSteps_.empty() ? QString() : undoSteps_.back().name;
}

QString ListHistory::redoName() const {
    return redoSteps_.empty() ? QString() : redoSteps_.back().name;
}

bool ListHistory::undo(ImageEntryList& list) {
    return swapStep(undoSteps_, redoSteps_, list);
}

bool ListHistory::redo(ImageEntryList& list) {
    return swapStep(redoSteps_, undoSteps_, list);
}

bool ListHistory::swapStep(std::deque<Step>& from, std::deque<Step>& to, ImageEntryList& list) {
    if (from.empty()) {
        return false;
    }
    Step step = std::move(from.back());
    from.pop_back();
    // Counted before restore() below, which is given step.list as an rvalue.
    keptEntries_ -= static_cast<std::size_t>(step.list.count());
    // Taken before restore() replaces the contents, or the opposite stack would get the wrong
    // list.
    ImageEntryList::Snapshot now = list.snapshot();
    keptEntries_ += static_cast<std::size_t>(now.count());
    list.restore(std::move(step.list));
    to.push_back(Step{std::move(step.name), std::move(now)});
    return true;
}

// With maxEntries_ 10 and undo steps of 6, 3 and 4 entries, 13 are kept: the 6 goes, 7 remain and
// the loop ends.
void ListHistory::forgetOldest() {
    // Undo steps go oldest first; the redo side is empty whenever a step is recorded.
    while (undoSteps_.size() > 1 && (undoSteps_.size() > maxSteps_ || keptEntries_ > maxEntries_)) {
        keptEntries_ -= static_cast<std::size_t>(undoSteps_.front().list.count());
        undoSteps_.pop_front();
    }
}

} // namespace plexmont
