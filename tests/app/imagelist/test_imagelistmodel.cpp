/*
 * Checks the list model from the view's side: which entries and selection flags a command leaves,
 * and which signals reach a listener on the way. A list is written as a short string, filled in by
 * one helper and read back by another, so the states before and after a command compare as text.
 * The signal log is connected after the list is filled, so it holds nothing but what the command
 * under test emits. The sync tests add a selection model and change either side, expecting the
 * other to follow. There the model is declared first, so it outlives the selection model and the
 * sync that refer to it.
 */
#include "app/imagelist/imagelistmodel.h"
#include "app/imagelist/listselectionsync.h"
#include "testpaths.h"

#include <QImage>
#include <QItemSelectionModel>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <utility>

namespace plexmont {
namespace {

using test::TempFolder;

// The model's signals as a view would receive them, one line each.
class SignalLog {
public:
    // The context object is the receiver of the connections, so they end with the log and no
    // lambda runs on a destroyed `this`. Commands that ran before construction leave no trace,
    // which is why the tests fill the list first.
    explicit SignalLog(ImageListModel& model) {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context_,
                         [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             // Rows go into the log, while the columns are checked here: a change
                             // has to span the full width of its rows, from column 0 to the last
                             // one.
                             add("changed", topLeft.row(), bottomRight.row());
                             EXPECT_EQ(topLeft.column(), 0);
                             EXPECT_EQ(bottomRight.column(), ImageListModel::ColumnCount - 1);
                         });
        QObject::connect(
            &model, &QAbstractItemModel::rowsInserted, &context_,
            [this](const QModelIndex&, int first, int last) { add("inserted", first, last); });
        QObject::connect(
            &model, &QAbstractItemModel::rowsRemoved, &context_,
            [this](const QModelIndex&, int first, int last) { add("removed", first, last); });
        // No expected list contains "moved". The connection is there so that a command reporting
        // itself through rowsMoved would add a line and fail the comparison.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &context_,
                         [this] { lines << "moved"; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &context_,
                         [this] { lines << "layout"; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context_,
                         [this] { lines << "reset"; });
        QObject::connect(&model, &ImageListModel::selectionFlagsChanged, &context_,
                         [this] { lines << "flags"; });
        QObject::connect(&model, &ImageListModel::scrollRequested, &context_,
                         [this](int row) { lines << QStringLiteral("scroll %1").arg(row); });
    }

    // Hands out the lines and leaves the log empty, so a second call reports only what came after
    // the first.
    QStringList take() { return std::exchange(lines, {}); }

    QStringList lines;

private:
    // Declared after the lines, so it is destroyed before them and the connections are cut while
    // the list they write to still exists.
    QObject context_;
    // Both ends are inclusive, as in Qt's signals: "removed 1-2" stands for two rows.
    void add(const char* what, int first, int last) {
        lines << QStringLiteral("%1 %2-%3").arg(QLatin1String(what)).arg(first).arg(last);
    }
};

// "AB*C*D": entries A, B, C, D with B and C selected.
void fill(ImageListModel& model, const char* entries) {
    // A star flags the entry appended just before it, so a string must not begin with one: with an
    // empty list the span would be row -1. Every letter becomes an entry with that letter as its
    // path and the same size, 10 x 20, so the entries differ by path alone.
    for (const char* p = entries; *p != 0; ++p) {
        if (*p == '*') {
            model.setRowsSelected(RowSpan{model.count() - 1, model.count() - 1}, true);
        } else {
            model.append(ImageEntry{QString(QLatin1Char(*p)), 10, 20});
        }
    }
}

// The inverse of fill for one-letter paths. Longer paths are written out in full and run together,
// so the text is unambiguous only for lists built from single letters.
std::string describe(const ImageListModel& model) {
    std::string text;
    for (qint32 i = 0; i < model.count(); ++i) {
        text += model.entries().at(i).path.toStdString();
        if (model.isSelected(i)) {
            text += '*';
        }
    }
    return text;
}

// Qt names a row here when the whole row is selected, and promises no order, since the ranges may
// have been added in any sequence. Sorting makes the result comparable with a literal.
std::vector<int> selectedRows(const QItemSelectionModel& selection) {
    std::vector<int> rows;
    for (const QModelIndex& index : selection.selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(ImageListModel, ShowsPathWidthAndHeightInThreeColumns) {
    ImageListModel model;
    // The width is long enough for a locale to group its digits, and the height of 0 must appear
    // as "0", not as an empty cell.
    model.append(ImageEntry{QStringLiteral("/pictures/a b.png"), 12345, 0});
    ASSERT_EQ(model.rowCount(), 1);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Image File");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Width");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Height");
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "/pictures/a b.png");
    // Plain digits, whatever the locale's grouping.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "12345");
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), "0");
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsDragEnabled));
}

TEST(ImageListModel, AppendFileReadsTheSizeAndTakesAnyPath) {
    TempFolder folder;
    // The name holds a percent sign, a blank and accented letters, so the path has to pass through
    // saving, reading and listing without being taken for a format or losing a character.
    const QString picture = folder.file(QStringLiteral("50% \u00e9t\u00e9.png"));
    ASSERT_TRUE(QImage(9, 4, QImage::Format_RGB32).save(picture, "PNG"));
    ImageListModel model;
    SignalLog log(model);
    model.appendFile(picture);
    // The same path again gives a second entry of its own; the list does not merge duplicates. The
    // missing file below is listed too, with the size 0 x 0, so appending raises the count whether
    // or not the picture can be read.
    model.appendFile(picture);
    model.appendFile(folder.file("missing.png"));
    EXPECT_EQ(log.take(), (QStringList{"inserted 0-0", "inserted 1-1", "inserted 2-2"}));
    ASSERT_EQ(model.count(), 3);
    EXPECT_EQ(model.entries().at(0), (ImageEntry{picture, 9, 4}));
    EXPECT_EQ(model.entries().at(1), (ImageEntry{picture, 9, 4}));
    EXPECT_EQ(model.entries().at(2), (ImageEntry{folder.file("missing.png"), 0, 0}));
    EXPECT_EQ(model.countText(), "3 images");
}

// One command with the list before and after it in the notation of fill, and the log lines in the
// exact order they must arrive. An empty list of lines means that the command must stay silent.
struct GroupingCase {
    const char* name;
    const char* before;
    std::function<void(ImageListModel&)> command;
    const char* after;
    QStringList signalLines;
};

// Lets the test framework print a case by its name; without it a failing parameter is shown as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const GroupingCase& c) {
    return out << c.name;
}

class CommandSignals : public testing::TestWithParam<GroupingCase> {};

TEST_P(CommandSignals, OneGroupedChangePerCommand) {
    const GroupingCase& c = GetParam();
    ImageListModel model;
    fill(model, c.before);
    SignalLog log(model);
    c.command(model);
    // Compared as a whole, so an extra, missing or reordered signal fails even where the resulting
    // list is right.
    EXPECT_EQ(describe(model), c.after);
    EXPECT_EQ(log.take(), c.signalLines);
}

// How flags travel differs by command. Exchange leaves them on their rows: in AB*CD, swapping rows
// 3 and 1 puts D under the flag of row 1. Move carries them with the shifted entries and selects
// the moved one. Down moves the first selected entry, and the one it passes loses its flag, so
// AB*C*D becomes ACB*D. A drop lands in front of the target row, unselected. A changed range
// covers all rows from the lowest to the highest affected, and deleting rows apart from each other
// resets instead of announcing several removals.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandSignals,
    testing::Values(
        GroupingCase{"Exchange",
                     "AB*CD",
                     [](ImageListModel& m) { m.exchangeItems(3, 1); },
                     "AD*CB",
                     {"changed 1-3", "flags", "scroll 1"}},
        GroupingCase{"Move",
                     "AB*CD",
                     [](ImageListModel& m) { m.moveItem(3, 0); },
                     "D*AB*C",
                     {"changed 0-3", "flags", "scroll 0"}},
        GroupingCase{"Down",
                     "AB*C*D",
                     [](ImageListModel& m) { m.down(); },
                     "ACB*D",
                     {"changed 1-2", "flags", "scroll 2"}},
        GroupingCase{"Bottom",
                     "A*BCD",
                     [](ImageListModel& m) { m.bottom(); },
                     "BCDA*",
                     {"changed 0-3", "flags", "scroll 3"}},
        GroupingCase{"UpWithoutSelection", "ABCD", [](ImageListModel& m) { m.up(); }, "ABCD", {}},
        GroupingCase{"Drop",
                     "AB*CDE",
                     [](ImageListModel& m) { m.dropOn(4); },
                     "ACDBE",
                     {"changed 1-3", "flags"}},
        GroupingCase{"DropBelowTheLastRow",
                     "AB*CDE",
                     [](ImageListModel& m) { m.dropOn(std::nullopt); },
                     "AB*CDE",
                     {}},
        GroupingCase{"DeleteOneRun",
                     "AB*C*D",
                     [](ImageListModel& m) { m.deleteSelected(); },
                     "AD",
                     {"removed 1-2", "flags"}},
        GroupingCase{"DeleteScattered",
                     "A*BC*D*E",
                     [](ImageListModel& m) { m.deleteSelected(); },
                     "BE",
                     {"reset", "flags"}},
        GroupingCase{
            "DeleteNothing", "ABC", [](ImageListModel& m) { m.deleteSelected(); }, "ABC", {}},
        GroupingCase{"Clear", "AB*C", [](ImageListModel& m) { m.clear(); }, "", {"reset", "flags"}},
        GroupingCase{"ClearEmpty", "", [](ImageListModel& m) { m.clear(); }, "", {}},
        GroupingCase{
            "Invert", "AB*C", [](ImageListModel& m) { m.invertSelection(); }, "A*BC*", {"flags"}},
        GroupingCase{
            "SelectAll", "AB*C", [](ImageListModel& m) { m.selectAll(); }, "A*B*C*", {"flags"}},
        GroupingCase{
            "SelectNone", "AB*C", [](ImageListModel& m) { m.clearSelection(); }, "ABC", {"flags"}},
        GroupingCase{"AppendKeepsTheSelection",
                     "AB*C*",
                     [](ImageListModel& m) {
                         // The new row arrives unselected and the old flags stay where they were,
                         // so the insertion is the whole story and no "flags" line follows.
                         m.append(ImageEntry{"D", 1, 1});
                     },
                     "AB*C*D",
                     {"inserted 3-3"}},
        GroupingCase{"DuplicateInOneInsertion",
                     "A*BC*",
                     [](ImageListModel& m) { m.duplicateSelected(3); },
                     "A*BC*AAACCC",
                     {"inserted 3-8", "flags"}},
        GroupingCase{"DuplicateNothing",
                     "ABC",
                     [](ImageListModel& m) { m.duplicateSelected(1000); },
                     "ABC",
                     {}},
        GroupingCase{"SortByName",
                     "CA*DB*",
                     [](ImageListModel& m) { m.sortBy(SortKey::Name); },
                     "A*B*CD",
                     {"layout", "flags"}},
        GroupingCase{
            "Reverse", "A*BC", [](ImageListModel& m) { m.reverse(); }, "CBA*", {"layout", "flags"}},
        GroupingCase{"UndoAfterAStep",
                     "AB*C",
                     [](ImageListModel& m) {
                         {
                             // The inner block closes the step before the undo, because undo does
                             // nothing while a step is open. Deleting B gives the first two lines
                             // of the log, and restoring the earlier list gives the reset and the
                             // second "flags".
                             const ListStep step(m, "Delete");
                             m.deleteSelected();
                         }
                         m.undo();
                     },
                     "AB*C",
                     {"removed 1-1", "flags", "reset", "flags"}}),
    [](const testing::TestParamInfo<GroupingCase>& param) {
        // Becomes part of the test's name, so a case name must be unique and made of letters,
        // digits or underscores.
        return std::string(param.param.name);
    });

TEST(ImageListModel, BadPositionsRaiseWithoutSignals) {
    ImageListModel model;
    fill(model, "AB*");
    SignalLog log(model);
    // With two entries, rows 0 and 1 are valid, so 2 is the first bad position, here once as the
    // second argument and below once as the first.
    EXPECT_THROW(model.exchangeItems(0, 2), std::out_of_range);
    EXPECT_THROW(model.moveItem(2, 0), std::out_of_range);
    EXPECT_THROW(model.dropOn(5), std::out_of_range);
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_EQ(describe(model), "AB*");
    // An exception must not leave the model inside a half-finished change, or later updates would
    // be taken for part of it.
    EXPECT_FALSE(model.isChanging());
}

TEST(ListSelectionSync, PushesTheFlagsAsRunsOfRows) {
    ImageListModel model;
    fill(model, "A*B*CD*E");
    QItemSelectionModel selection(&model);
    // Construction alone already pushes the model's flags: the selection model is empty up to
    // here, and no command runs before the next check.
    ListSelectionSync sync(model, selection);
    EXPECT_EQ(selectedRows(selection), (std::vector<int>{0, 1, 3}));
    // Counts ranges, not rows. Rows 0 and 1 are neighbours and share one range, row 3 has its own.
    EXPECT_EQ(selection.selection().size(), 2);

    model.down(); // A moves below B, B loses its flag
    EXPECT_EQ(describe(model), "BA*CD*E");
    EXPECT_EQ(selectedRows(selection), (std::vector<int>{1, 3}));
    // The current row goes along with the moved entry, so keyboard navigation in a view continues
    // from there.
    EXPECT_EQ(selection.currentIndex().row(), 1);

    model.top();
    EXPECT_EQ(describe(model), "A*BCD*E");
    EXPECT_EQ(selectedRows(selection), (std::vector<int>{0, 3}));
    EXPECT_EQ(selection.currentIndex().row(), 0);

    model.dropOn(4); // A in front of E, unselected
    EXPECT_EQ(describe(model), "BCD*AE");
    // Taking A out of row 0 shifts D from row 3 to row 2 with its flag, while A itself arrives at
    // row 3 without one.
    EXPECT_EQ(selectedRows(selection), (std::vector<int>{2}));
}

TEST(ListSelectionSync, SortsKeepTheSelectionAndTheCurrentRowWithTheirEntries) {
    ImageListModel model;
    fill(model, "DC*BA*E");
    QItemSelectionModel selection(&model);
    ListSelectionSync sync(model, selection);
    // NoUpdate moves the current index and leaves the selection alone, so the flags set by fill
    // are still those of C and A when the sort begins.
    selection.setCurrentIndex(model.index(1, 0), QItemSelectionModel::NoUpdate); // C

    model.sortBy(SortKey::Name);
    EXPECT_EQ(describe(model), "A*BC*DE");
    EXPECT_EQ(selectedRows(selection), (std::vector<int>{0, 2}));
    EXPECT_EQ(selection.currentIndex().row(), 2);

    // C stands in the middle of five rows, so its row number is 2 before and after. The selected
    // rows show that the order really turned: A goes from row 0 to row 4.
    model.reverse();
    EXPECT_EQ(describe(model), "EDC*BA*");
    EXPECT_EQ(selectedRows(selection), (std::vector<int>{2, 4}));
    EXPECT_EQ(selection.currentIndex().row(), 2);
}

TEST(ImageListModel, StepsRecordOnlyChangesAndNestInsideTheOuterOne) {
    ImageListModel model;
    fill(model, "AB*C");
    int announced = 0;
    QObject::connect(&model, &ImageListModel::historyChanged, [&announced] { ++announced; });
    {
        const ListStep step(model, "Move Up");
        model.up();
        model.up(); // on the first row, no change of its own
    }
    // Runs outside a step and so adds nothing to the history, though it does change the flags that
    // the next step starts from.
    model.clearSelection();
    {
        const ListStep nothing(model, "Delete");
        model.deleteSelected(); // nothing selected
        model.down();
    }
    EXPECT_EQ(model.history().undoCount(), 1u);
    EXPECT_EQ(model.history().undoName(), "Move Up");
    // Two outermost steps make four announcements, two for each. The later step adds two more, and
    // the two undos and two redos one each, which gives the 10 at the end; the undo refused inside
    // the open step adds none.
    EXPECT_EQ(announced, 4) << "each outermost step, recorded or not";

    {
        // Traced through: BAC gains D, the inner step deletes B and leaves ACD, the undo is
        // ignored, and E makes it ACDE. All of it becomes a single history step.
        const ListStep load(model, "Add Folder");
        model.append(ImageEntry{"D", 1, 1});
        {
            const ListStep inner(model, "Delete");
            model.setRowsSelected({0, 0}, true);
            model.deleteSelected();
        }
        // A step that is still open cannot be undone into.
        EXPECT_FALSE(model.canUndo());
        model.undo();
        EXPECT_EQ(describe(model), "ACD");
        // The refused undo must not have closed the step: this append still belongs to it, and one
        // undo later takes back D, E and the deletion together.
        model.append(ImageEntry{"E", 1, 1});
    }
    // The inner step's name is dropped; the outermost one names the whole.
    EXPECT_EQ(model.history().undoName(), "Add Folder");
    model.undo();
    EXPECT_EQ(describe(model), "BAC");
    model.undo();
    // The flag on B is back although the selection was cleared after that step, because a step
    // restores the flags along with the order.
    EXPECT_EQ(describe(model), "AB*C");
    EXPECT_FALSE(model.history().canUndo());
    model.redo();
    model.redo();
    EXPECT_EQ(describe(model), "ACDE");
    EXPECT_EQ(announced, 10);
}

TEST(ImageListModel, TooManyCopiesRaiseBeforeTheViewHearsOfThem) {
    ImageListModel model;
    fill(model, "A*B*");
    SignalLog log(model);
    // Two selected entries times 2147483647 copies is 4294967294 new rows, more than a qint32 row
    // number can count. The product has to be checked before the insertion is announced, since a
    // view cannot be told to forget a begun insertion.
    EXPECT_THROW(model.duplicateSelected(std::numeric_limits<qint32>::max()), std::length_error);
    EXPECT_EQ(describe(model), "A*B*");
    EXPECT_TRUE(log.take().isEmpty());
}

TEST(ListSelectionSync, UserSelectionsSetTheFlags) {
    ImageListModel model;
    fill(model, "ABCDE");
    QItemSelectionModel selection(&model);
    ListSelectionSync sync(model, selection);

    selection.select(model.index(3, 0),
                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // This range already spans columns 0 to 2, so its rows count as fully selected without the
    // Rows flag. It adds rows 1 and 2 to the row 3 selected before.
    selection.select(QItemSelection(model.index(1, 0), model.index(2, 2)),
                     QItemSelectionModel::Select);
    EXPECT_EQ(describe(model), "AB*C*D*E");
    // The lowest selected row, not the one selected first, which was row 3. With nothing selected
    // the index is -1.
    EXPECT_EQ(model.itemIndex(), 1);

    selection.select(model.index(2, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    EXPECT_EQ(describe(model), "AB*CD*E");

    selection.clearSelection();
    EXPECT_EQ(describe(model), "ABCDE");
}

TEST(ListSelectionSync, RemovalsAndAppendsKeepBothSidesInStep) {
    ImageListModel model;
    fill(model, "AB*C*DE*");
    QItemSelectionModel selection(&model);
    ListSelectionSync sync(model, selection);

    // The selected last row must not swallow the rows appended after it.
    model.append(ImageEntry{"F", 1, 1});
    model.append(ImageEntry{"G", 1, 1});
    EXPECT_EQ(selectedRows(selection), (std::vector<int>{1, 2, 4}));

    // Rows 1, 2 and 4 go, which are not one run. The selection model has to end up empty rather
    // than keep the old row numbers, which now belong to other entries.
    model.deleteSelected();
    EXPECT_EQ(describe(model), "ADFG");
    EXPECT_FALSE(selection.hasSelection());

    selection.select(model.index(1, 0),
                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    model.moveItem(0, 3); // D shifts up with its flag, A lands selected at the end
    EXPECT_EQ(describe(model), "D*FGA*");
    EXPECT_EQ(selectedRows(selection), (std::vector<int>{0, 3}));

    model.clear();
    EXPECT_FALSE(selection.hasSelection());
    EXPECT_EQ(model.itemIndex(), -1);
}

TEST(ListSelectionSync, TenThousandEntriesEveryOtherSelected) {
    ImageListModel model;
    for (int i = 0; i < 10000; ++i) {
        model.append(ImageEntry{QString::number(i), i, i});
    }
    QItemSelectionModel selection(&model);
    ListSelectionSync sync(model, selection);
    model.selectAll();
    for (int i = 1; i < 10000; i += 2) {
        // Clearing the odd rows leaves 5000 runs of one row each, the most ranges that a list of
        // this length can produce.
        model.setRowsSelected(RowSpan{i, i}, false);
    }
    sync.push();
    EXPECT_EQ(selection.selection().size(), 5000);

    model.deleteSelected();
    ASSERT_EQ(model.count(), 5000);
    // The odd entries remain, so row k holds the width 2k + 1: row 4999 holds 9999.
    EXPECT_EQ(model.entries().at(4999).width, 9999);
    EXPECT_EQ(model.itemIndex(), -1);
    EXPECT_FALSE(selection.hasSelection());
}

TEST(ListSelectionSync, RefusesASelectionModelOfAnotherModel) {
    ImageListModel model;
    ImageListModel other;
    QItemSelectionModel selection(&other);
    // The inner parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_THROW((ListSelectionSync{model, selection}), std::invalid_argument);
}

} // namespace
} // namespace plexmont
