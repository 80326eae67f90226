#pragma once

#include "app/imagelist/imageentrylist.h"

#include <QString>
#include <cstddef>
#include <deque>

namespace plexmont {

// Undo and redo for the image list's commands. Each step keeps the whole list as it stood on one
// side of a command, which is simple and cannot drift from what the commands do; the paths are
// shared, so a step costs about 40 bytes per entry. The oldest steps are forgotten beyond 100
// steps, or beyond four million kept entries all told (about 160 MB), but the newest step is
// always kept.
class ListHistory {
public:
    static constexpr std::size_t DefaultMaxSteps = 100;
    static constexpr std::size_t DefaultMaxEntries = 4'000'000;

    explicit ListHistory(std::size_t maxSteps = DefaultMaxSteps,
                         std::size_t maxEntries = DefaultMaxEntries);

    // The list as it stood before the command called name. Forgets the steps that could be
    // redone.
    void record(const QString& name, ImageEntryList::Snapshot before);
    void clear();

    bool canUndo() const { return !undoSteps_.empty(); }
    bool canRedo() const { return !redoSteps_.empty(); }
    // The name of the command that undo or redo would take back or do again.
    QString undoName() const;
    QString redoName() const;
    std::size_t undoCount() const { return undoSteps_.size(); }
    // Whether a step that undo or redo could bring back has an entry with this path.
    bool refersTo(const QString& path) const;

    // Puts the list back as it was before the last step, or as it was after the last undone
    // one; false, changing nothing, when there is no such step.
    bool undo(ImageEntryList& list);
    bool redo(ImageEntryList& list);

private:
    struct Step {
        QString name;
        ImageEntryList::Snapshot list;
    };

    // Undo and redo alike: the list takes the last step of from, and from then on the list as it
    // was is the last step of to.
    bool swapStep(std::deque<Step>& from, std::deque<Step>& to, ImageEntryList& list);
    void forgetOldest();

    std::size_t maxSteps_;
    std::size_t maxEntries_;
    std::size_t keptEntries_ = 0;
    std::deque<Step> undoSteps_;
    std::deque<Step> redoSteps_;
};

} // namespace plexmont
