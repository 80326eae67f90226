/*
 * Tests the undo history on a plain entry list, without the model or its signals. A helper takes a
 * snapshot, runs a command and records the snapshot under a name; undo and redo then exchange the
 * list's content with what the history holds. The lists are compared as letters with stars for the
 * selection, and by snapshot where the sizes matter too. The last test covers the two limits, on
 * the number of steps and on the entries they hold together.
 */
#include "app/imagelist/listhistory.h"
#include "app/imagelist/listsorting.h"
#include "listnotation.h"

#include <functional>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::describe;
using test::makeList;

// Runs the command as the window does: the list before it is the step.
void run(ListHistory& history, ImageEntryList& list, const QString& name,
         const std::function<void(ImageEntryList&)>& command) {
    // Has to be taken before the command runs, since the history stores the earlier state and not
    // the command. The step is recorded even when the command changed nothing.
    ImageEntryList::Snapshot before = list.snapshot();
    command(list);
    history.record(name, std::move(before));
}

TEST(ListHistory, EachKindOfCommandIsUndoneAndRedoneWithItsFlags) {
    const struct {
        const char* name;
        const char* before;
        std::function<void(ImageEntryList&)> command;
        const char* after;
    } cases[] = {
        {"Delete", "AB*CD*", [](ImageEntryList& l) { l.deleteSelected(); }, "AC"},
        {"Delete All", "AB*C", [](ImageEntryList& l) { l.clear(); }, ""},
        {"Duplicate", "A*BC*", [](ImageEntryList& l) { l.duplicateSelected(2); }, "A*BC*AACC"},
        {"Move Up", "AB*C*", [](ImageEntryList& l) { l.up(); }, "B*AC*"},
        {"Move Down", "AB*C*", [](ImageEntryList& l) { l.down(); }, "ACB*"},
        {"Move to Top", "ABC*", [](ImageEntryList& l) { l.top(); }, "C*AB"},
        {"Move to Bottom", "A*BC", [](ImageEntryList& l) { l.bottom(); }, "BCA*"},
        {"Move", "AB*CD", [](ImageEntryList& l) { l.dropOn(3); }, "ACBD"},
        {"Sort by Name", "CA*DB*",
         [](ImageEntryList& l) { l.reorder(sortedOrder(l, SortKey::Name)); }, "A*B*CD"},
        {"Reverse Order", "A*BC", [](ImageEntryList& l) { l.reverse(); }, "CBA*"},
        {"Add Files", "A*",
         [](ImageEntryList& l) {
             l.append(ImageEntry{"Z", 9, 9});
         },
         "A*Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageEntryList list = makeList(c.before);
        // Copies of the whole list, this one and the one made after the command, let undo and redo
        // be checked for more than the letters and stars show.
        const ImageEntryList original = list;
        // A fresh history for each case, so that one undo must empty it and one redo must use up
        // what can be redone.
        ListHistory history;
        run(history, list, c.name, c.command);
        ASSERT_EQ(describe(list), c.after);
        const ImageEntryList changed = list;
        EXPECT_EQ(history.undoName(), c.name);

        ASSERT_TRUE(history.undo(list));
        EXPECT_EQ(describe(list), c.before);
        EXPECT_TRUE(list.matches(original.snapshot())) << "the sizes come back too";
        EXPECT_FALSE(history.canUndo());
        EXPECT_EQ(history.redoName(), c.name);

        ASSERT_TRUE(history.redo(list));
        EXPECT_TRUE(list.matches(changed.snapshot()));
        EXPECT_FALSE(history.canRedo());
        EXPECT_EQ(history.undoName(), c.name);
    }
}

TEST(ListHistory, StepsGoBackInTurnAndANewCommandForgetsTheRedoSteps) {
    ImageEntryList list = makeList("A*BCD");
    ListHistory history;
    // With nothing recorded, both calls return false instead of raising.
    EXPECT_FALSE(history.undo(list));
    EXPECT_FALSE(history.redo(list));
    // The three commands lead from A*BCD over BCDA* and BCD to DCB, so every state differs and a
    // wrong number of undos shows.
    run(history, list, "Bottom", [](ImageEntryList& l) { l.bottom(); });
    run(history, list, "Delete", [](ImageEntryList& l) { l.deleteSelected(); });
    run(history, list, "Reverse", [](ImageEntryList& l) { l.reverse(); });
    EXPECT_EQ(describe(list), "DCB");

    ASSERT_TRUE(history.undo(list));
    ASSERT_TRUE(history.undo(list));
    EXPECT_EQ(describe(list), "BCDA*");
    EXPECT_EQ(history.undoName(), "Bottom");
    EXPECT_EQ(history.redoName(), "Delete");

    // Two steps, Delete and Reverse, are waiting to be redone here. Recording Top discards both,
    // and the failed redo below leaves the list as it is.
    run(history, list, "Top", [](ImageEntryList& l) { l.top(); });
    EXPECT_EQ(describe(list), "A*BCD");
    EXPECT_FALSE(history.canRedo());
    EXPECT_FALSE(history.redo(list));
    EXPECT_EQ(describe(list), "A*BCD");

    ASSERT_TRUE(history.undo(list));
    ASSERT_TRUE(history.undo(list));
    EXPECT_EQ(describe(list), "A*BCD");
    EXPECT_FALSE(history.canUndo());
    ASSERT_TRUE(history.redo(list));
    EXPECT_EQ(describe(list), "BCDA*");
}

TEST(ListHistory, KeepsTheNewestStepsWithinItsBounds) {
    ImageEntryList list = makeList("A*BCD");
    ListHistory history(3);
    // Five steps against a limit of three: Down 0 and Down 1 drop out, and Down 2 to Down 4 stay.
    // After the first two, A stands at row 2, which is as far back as undoing can go.
    for (int i = 0; i < 5; ++i) {
        run(history, list, QStringLiteral("Down %1").arg(i), [](ImageEntryList& l) { l.down(); });
    }
    EXPECT_EQ(history.undoCount(), 3u);
    // The body is empty because undo does the work and returns false once no step is left.
    while (history.undo(list)) {
    }
    // Two downs are left, the first two are forgotten.
    EXPECT_EQ(describe(list), "BCA*D");
    EXPECT_EQ(history.redoName(), "Down 2");

    // Bounded by entries: 4 entries a step, 10 kept at most, so two steps stay. The newest
    // step stays even when it alone is over the bound.
    ListHistory small(100, 10);
    ImageEntryList other = makeList("A*BCD");
    for (int i = 0; i < 4; ++i) {
        run(small, other, QStringLiteral("Reverse"), [](ImageEntryList& l) { l.reverse(); });
    }
    // Two steps hold 8 entries; a third would make 12 and pass the limit of 10, although the limit
    // of 100 steps is far away.
    EXPECT_EQ(small.undoCount(), 2u);
    ListHistory tiny(100, 1);
    run(tiny, other, QStringLiteral("Reverse"), [](ImageEntryList& l) { l.reverse(); });
    EXPECT_EQ(tiny.undoCount(), 1u);
    EXPECT_EQ(ListHistory::DefaultMaxSteps, 100u);
}

} // namespace
} // namespace plexmont
