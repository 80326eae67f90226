/*
 * Checks how an order for the list is worked out and how it is applied. An order is a permutation
 * of row numbers, computed from names, file sizes or dates and then passed to the list's reorder,
 * which moves the flags along with the entries. Equal keys keep their earlier order and entries
 * without a key go last. The tests mark every entry with its first position, so that equal paths
 * can be followed through the sort.
 */
#include "app/imagelist/listsorting.h"
#include "listnotation.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::describe;
using test::makeList;

// Entries named by paths; a '*' at the end of a path marks it selected. The width numbers the
// entries in their first order, so that equal paths can be told apart.
ImageEntryList listOf(const QStringList& paths) {
    ImageEntryList list;
    for (QString path : paths) {
        const bool selected = path.endsWith(QLatin1Char('*'));
        path.chop(selected ? 1 : 0);
        // The count is read before the entry is added, so the widths run 1, 2, 3 and so on. The
        // flag is set afterwards, because the row must exist by then.
        list.append(ImageEntry{path, list.count() + 1, 1});
        list.setSelected(list.count() - 1, selected);
    }
    return list;
}

// Writes an entry as its path, a star if selected, and its first position: "/p/a/IMG2.png*#7" was
// the seventh entry and is selected.
QStringList pathsOf(const ImageEntryList& list) {
    QStringList paths;
    for (qint32 i = 0; i < list.count(); ++i) {
        paths << list.at(i).path + (list.isSelected(i) ? QStringLiteral("*") : QString()) +
                     QStringLiteral("#%1").arg(list.at(i).width);
    }
    return paths;
}

TEST(SortByName, FileNameFirstThenThePathStableAndWithTheFlags) {
    ImageEntryList list =
        listOf({"/p/b/img10.png*", "/p/img8.png", "/p/a/IMG2.png", "/p/img007.png",
                "/p/b/img2.png*", "/p/z/img1.jpg", "/p/a/IMG2.png*", "relative 3.png"});
    list.reorder(sortedOrder(list, SortKey::Name));
    // The two /p/a/IMG2.png keep their order; img2 of b comes after them, its name differing
    // only in case.
    EXPECT_EQ(pathsOf(list), (QStringList{"/p/z/img1.jpg#6", "/p/a/IMG2.png#3", "/p/a/IMG2.png*#7",
                                          "/p/b/img2.png*#5", "/p/img007.png#4", "/p/img8.png#2",
                                          "/p/b/img10.png*#1", "relative 3.png#8"}));
}

TEST(ListOrder, ReverseAndReorderCarryTheFlags) {
    ImageEntryList list = makeList("A*BC*D");
    list.reverse();
    EXPECT_EQ(describe(list), "DC*BA*");
    // The value at a new row is the old row to take: from D C* B A*, the order 1, 3, 0, 2 fetches
    // C*, A*, D and B.
    list.reorder({1, 3, 0, 2});
    EXPECT_EQ(describe(list), "C*A*DB");
    EXPECT_EQ(list.at(1).width, 1) << "A is still the entry that was first";
}

TEST(ListOrder, AnOrderThatIsNoPermutationIsRefusedAndChangesNothing) {
    // In turn: one row too few, row 1 twice with row 3 left out, a row beyond the end, and a
    // negative row. A check of the length alone would pass the last three.
    for (const std::vector<qint32>& order :
         {std::vector<qint32>{0, 1, 2}, std::vector<qint32>{0, 1, 1, 2},
          std::vector<qint32>{0, 1, 2, 4}, std::vector<qint32>{-1, 0, 1, 2}}) {
        ImageEntryList list = makeList("AB*CD");
        EXPECT_THROW(list.reorder(order), std::invalid_argument);
        EXPECT_EQ(describe(list), "AB*CD");
    }
}

TEST(ListOrder, KeysInOrderStableWithTheMissingLast) {
    // The key 1 stands at positions 2 and 6, 2 at position 5, 3 at positions 0 and 3, and the
    // missing keys at 1 and 4, each group in its first order.
    EXPECT_EQ(orderByKeys({3, std::nullopt, 1, 3, std::nullopt, 2, 1}),
              (std::vector<qint32>{2, 6, 5, 0, 3, 1, 4}));
    EXPECT_TRUE(orderByKeys({}).empty());
}

class SortByFileTest : public testing::Test {
protected:
    QString file(const QString& name, qsizetype bytes) {
        QFile out(folder_.file(name));
        // A non-fatal check, as the fatal kind cannot be used in a function that returns a value.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(bytes, 'x'));
        return out.fileName();
    }

    // Sets the time through an open file, as Qt requires, and hands the path back so that the call
    // can wrap the creation of a file.
    QString modifiedAt(const QString& path, const QDateTime& time) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
        return path;
    }

    test::TempFolder folder_;
};

TEST_F(SortByFileTest, SizeInBytesWithUnreadableEntriesLast) {
    const QString big = file(QStringLiteral("big 100%.bin"), 3000);
    const QString small = file(QStringLiteral("smäll.bin"), 10);
    const QString mid = file(QStringLiteral("mid.bin"), 100);
    const QString gone = folder_.file(QStringLiteral("gone.bin"));
    // The missing file and the folder both have no size to sort by, so they end up last in the
    // order given here. The small file is listed twice to show that equal sizes stay in order as
    // well.
    ImageEntryList list = listOf({gone, big, folder_.path(), small + '*', mid, small});
    list.reorder(sortedOrder(list, SortKey::Size));
    EXPECT_EQ(pathsOf(list), (QStringList{small + "*#4", small + "#6", mid + "#5", big + "#2",
                                          gone + "#1", folder_.path() + "#3"}));
}

TEST_F(SortByFileTest, DateTakenFromExifElseTheModificationTime) {
    const QDateTime now = QDateTime::currentDateTime();
    // Taken in 2020, written now: the EXIF date counts.
    const QString taken2020 = folder_.file(QStringLiteral("taken 2020.jpg"));
    test::makeJpegWithApp1(taken2020, test::exifDateBlock(true, "2020:06:01 12:00:00", {}));
    const QString taken2022 = folder_.file(QStringLiteral("taken 2022.jpg"));
    test::makeJpegWithApp1(taken2022, test::exifDateBlock(false, {}, "2022:01:01 00:00:00"));
    // By its file time this picture would come first of all, before 2019. That it ends up behind
    // the 2021 file shows that its EXIF date was used.
    modifiedAt(taken2022, QDateTime(QDate(2010, 1, 1), QTime(0, 0)));
    // No EXIF: the file's time counts.
    const QString png2019 =
        modifiedAt(file(QStringLiteral("a.png"), 10), QDateTime(QDate(2019, 5, 5), QTime(5, 5)));
    const QString png2021 =
        modifiedAt(file(QStringLiteral("b.png"), 10), QDateTime(QDate(2021, 5, 5), QTime(5, 5)));
    const QString gone = folder_.file(QStringLiteral("gone.jpg"));
    // The picture taken in 2020 carries today's file time. Were that used, it would sort behind
    // the one from 2022, which holds only if today is later than that.
    ASSERT_GT(now.date().year(), 2022);

    ImageEntryList list = listOf({gone, png2021 + '*', taken2022, taken2020, png2019});
    list.reorder(sortedOrder(list, SortKey::DateTaken));
    EXPECT_EQ(pathsOf(list), (QStringList{png2019 + "#5", taken2020 + "#4", png2021 + "*#2",
                                          taken2022 + "#3", gone + "#1"}));
}

} // namespace
} // namespace plexmont
