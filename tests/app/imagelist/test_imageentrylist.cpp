/*
 * Checks how a picture list reorders, selects, deletes and copies its entries, and how a picture's
 * size is read from its file. The list tests build a list from the letter notation, run one or
 * more operations on it and compare the notation read back, so order and selection are checked in
 * one string. That string leaves out the sizes, so tests that care whether a whole entry travelled
 * compare it through at() as well. The reordering commands run as one parameterised test, which
 * also compares the change they report. The size tests write real files into a temporary folder
 * and measure those.
 */
#include "app/imagelist/imageentrylist.h"
#include "app/imagelist/picturesize.h"
#include "listnotation.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace plexmont {
namespace {

using test::TempFolder;

using test::describe;
using test::makeList;

struct CommandCase {
    const char* name;
    const char* before;
    std::function<std::optional<ListChange>(ImageEntryList&)> command;
    const char* after;
    // Empty when the command had nothing to act on: no selection, or a drop without a target row.
    // A command that finds its entry already in place still reports that row, as UpOnFirst does
    // with rows 0 to 0.
    std::optional<ListChange> change;
};

// googletest finds this operator by argument lookup and prints a failing parameter with it;
// without it the struct would be shown as raw bytes. It has to stay in the namespace of
// CommandCase.
std::ostream& operator<<(std::ostream& out, const CommandCase& c) {
    return out << c.name;
}

class ListCommand : public testing::TestWithParam<CommandCase> {};

TEST_P(ListCommand, ReordersAndSetsFlags) {
    const CommandCase& c = GetParam();
    ImageEntryList list = makeList(c.before);
    EXPECT_EQ(c.command(list), c.change);
    EXPECT_EQ(describe(list), c.after);
}

auto upCmd = [](ImageEntryList& l) { return l.up(); };
auto downCmd = [](ImageEntryList& l) { return l.down(); };
auto topCmd = [](ImageEntryList& l) { return l.top(); };
auto bottomCmd = [](ImageEntryList& l) { return l.bottom(); };
// The target is captured by value because the lambda is stored in a case and runs long after this
// call has returned. An empty target stands for a drop below the last row.
auto dropCmd(std::optional<qint32> target) {
    return [target](ImageEntryList& l) { return l.dropOn(target); };
}

// Both ends are inclusive, so rows(1, 1) is a single row. The arrow cases name a row to scroll to;
// the drop cases leave it empty.
ListChange rows(qint32 first, qint32 last, std::optional<qint32> scrollTo = std::nullopt) {
    return ListChange{RowSpan{first, last}, scrollTo};
}

// A dropped entry lands just before a later target, but on the place of an earlier one. With B at
// 1 and the target at 4, B ends at 3 and rows 1 to 3 change; with the target at 2 it stays at 1
// and only loses its flag. The last argument turns the case names into test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ArrowsAndDrag, ListCommand,
    testing::Values(
        // Down takes the flag from the entry that comes up, even when it was selected.
        CommandCase{"DownOnABlock", "AB*C*D", downCmd, "ACB*D", rows(1, 2, 2)},
        CommandCase{"UpOnABlock", "AB*C*D", upCmd, "B*AC*D", rows(0, 1, 0)},
        CommandCase{"UpOnFirst", "A*BC", upCmd, "A*BC", rows(0, 0, 0)},
        CommandCase{"DownOnLast", "ABC*", downCmd, "ABC*", rows(2, 2, 2)},
        CommandCase{"Top", "ABC*", topCmd, "C*AB", rows(0, 2, 0)},
        CommandCase{"TopKeepsOthersSelected", "AB*CD*", topCmd, "B*ACD*", rows(0, 1, 0)},
        CommandCase{"TopOnFirst", "A*BC", topCmd, "A*BC", rows(0, 0, 0)},
        CommandCase{"Bottom", "A*BC", bottomCmd, "BCA*", rows(0, 2, 2)},
        CommandCase{"BottomOnLast", "ABC*", bottomCmd, "ABC*", rows(2, 2, 2)},
        CommandCase{"UpWithoutSelection", "ABC", upCmd, "ABC", std::nullopt},
        CommandCase{"DownWithoutSelection", "ABC", downCmd, "ABC", std::nullopt},
        CommandCase{"TopWithoutSelection", "ABC", topCmd, "ABC", std::nullopt},
        CommandCase{"BottomWithoutSelection", "ABC", bottomCmd, "ABC", std::nullopt},
        CommandCase{"DropOnALaterEntry", "AB*CDE", dropCmd(4), "ACDBE", rows(1, 3)},
        CommandCase{"DropOnAnEarlierEntry", "AB*CDE", dropCmd(0), "BACDE", rows(0, 1)},
        CommandCase{"DropBelowTheLastRow", "AB*CDE", dropCmd(std::nullopt), "AB*CDE", std::nullopt},
        CommandCase{"DropOnItself", "AB*CDE", dropCmd(1), "ABCDE", rows(1, 1)},
        CommandCase{"DropOnTheNextEntry", "AB*CDE", dropCmd(2), "ABCDE", rows(1, 1)},
        CommandCase{"DropMovesTheFirstSelected", "AB*CD*E", dropCmd(4), "ACD*BE", rows(1, 3)},
        CommandCase{"DropWithoutSelection", "ABCDE", dropCmd(0), "ABCDE", std::nullopt}),
    [](const testing::TestParamInfo<CommandCase>& param) { return std::string(param.param.name); });

TEST(ImageEntryList, ExchangeCarriesContentsAndMovesTheFlagToTheSecondPosition) {
    ImageEntryList list = makeList("A*BC*");
    list.exchangeItems(0, 1);
    EXPECT_EQ(describe(list), "BA*C*");
    EXPECT_EQ(list.at(1), (ImageEntry{"A", 1, 7}));

    // Exchanging a row with itself still selects it, because the second position gets the flag
    // whatever it had before.
    ImageEntryList same = makeList("ABC");
    same.exchangeItems(1, 1);
    EXPECT_EQ(describe(same), "AB*C");
}

TEST(ImageEntryList, MoveShiftsTheEntriesBetweenWithTheirFlags) {
    ImageEntryList down = makeList("AB*C*D");
    // A was not selected, yet it arrives at row 3 with a flag: the moved entry is selected at its
    // destination, while B and C take theirs along as they shift up.
    down.moveItem(0, 3);
    EXPECT_EQ(describe(down), "B*C*DA*");

    ImageEntryList up = makeList("AB*CD");
    up.moveItem(3, 1);
    EXPECT_EQ(describe(up), "AD*B*C");
    EXPECT_EQ(up.at(1), (ImageEntry{"D", 4, 7}));
}

TEST(ImageEntryList, PositionsOutsideTheListAreRefusedAndChangeNothing) {
    ImageEntryList list = makeList("AB*C");
    EXPECT_THROW(list.exchangeItems(0, 3), std::out_of_range);
    EXPECT_THROW(list.moveItem(-1, 0), std::out_of_range);
    // Row 3 is one past the end of three entries. It is refused, unlike the empty target, which is
    // accepted and does nothing.
    EXPECT_THROW(list.dropOn(3), std::out_of_range);
    EXPECT_THROW(list.at(3), std::out_of_range);
    EXPECT_EQ(describe(list), "AB*C");
}

TEST(ImageEntryList, SelectionCommandsAndItemIndex) {
    // itemIndex gives the first selected row, or -1 when there is none or the list is empty.
    ImageEntryList list = makeList("A*BC*D");
    EXPECT_EQ(list.itemIndex(), 0);
    list.invertSelection();
    EXPECT_EQ(describe(list), "AB*CD*");
    EXPECT_EQ(list.itemIndex(), 1);
    list.selectAll();
    EXPECT_EQ(describe(list), "A*B*C*D*");
    list.clearSelection();
    EXPECT_EQ(describe(list), "ABCD");
    EXPECT_EQ(list.itemIndex(), -1);
    EXPECT_EQ(ImageEntryList().itemIndex(), -1);
    EXPECT_EQ(makeList("ABCD*").itemIndex(), 3);
}

TEST(ImageEntryList, DeleteSelectedKeepsTheOthersInOrder) {
    ImageEntryList list = makeList("A*BC*D*E");
    EXPECT_EQ(list.deleteSelected(), 3);
    EXPECT_EQ(describe(list), "BE");
    EXPECT_EQ(list.deleteSelected(), 0);
    EXPECT_EQ(describe(list), "BE");
    list.clear();
    EXPECT_EQ(list.count(), 0);
}

TEST(ImageEntryList, DeleteSelectedOnTenThousandScatteredEntries) {
    ImageEntryList list;
    for (qint32 i = 0; i < 10000; ++i) {
        // The width records the original position. The even rows are selected and deleted, so
        // survivor i must be the entry that began at 2 * i + 1.
        list.append(ImageEntry{QString::number(i), i, 0});
        list.setSelected(i, i % 2 == 0);
    }
    EXPECT_EQ(list.deleteSelected(), 5000);
    ASSERT_EQ(list.count(), 5000);
    for (qint32 i = 0; i < list.count(); ++i) {
        ASSERT_EQ(list.at(i).width, 2 * i + 1);
        ASSERT_FALSE(list.isSelected(i));
    }
}

TEST(ImageEntryList, TheFlagStaysWithItsEntryWhenOthersComeAndGo) {
    ImageEntryList list = makeList("A*BC*");
    list.append(ImageEntry{"D", 4, 7});
    EXPECT_EQ(describe(list), "A*BC*D");
    // B is selected and A released after D was appended, so the deletion takes B and C and leaves
    // A and D.
    list.setSelected(1, true);
    list.setSelected(0, false);
    list.deleteSelected();
    EXPECT_EQ(describe(list), "AD");
}

TEST(ImageEntryList, TimesTenOnAAndCAppendsTenCopiesOfEachUnselectedWithTheirSizes) {
    ImageEntryList list = makeList("A*BC*");
    EXPECT_EQ(list.duplicateCount(10), 20);
    EXPECT_EQ(list.duplicateSelected(10), 20);
    EXPECT_EQ(describe(list), "A*BC*AAAAAAAAAACCCCCCCCCC");
    // The copies carry the sizes of their originals: A is 1 wide, C 3.
    EXPECT_EQ(list.at(3), list.at(0));
    // 3 entries and 20 copies make 23, so row 22 is the last copy of C, as row 3 is the first of
    // A.
    EXPECT_EQ(list.at(22), list.at(2));
    EXPECT_EQ(ImageEntryList::countText(list.count()), "23 images");
}

// A count of zero or below adds nothing even with a selection, just as a positive count does
// without one.
TEST(ImageEntryList, DuplicateOfNothing) {
    for (const auto& [entries, copies] :
         {std::pair{"ABC", 10}, std::pair{"A*BC", 0}, std::pair{"A*BC", -5}}) {
        ImageEntryList list = makeList(entries);
        EXPECT_EQ(list.duplicateSelected(copies), 0) << entries << " x" << copies;
        EXPECT_EQ(list.count(), 3);
    }
}

TEST(ImageEntryList, CopiesBeyondWhatTheListCanCountAreRefusedAndChangeNothing) {
    ImageEntryList list = makeList("A*B*");
    // Two selected entries ask for 2 * 2147483647 = 4294967294 copies. In 32 signed bits that
    // product would wrap to -2 and pass for a request to copy nothing, so the exception also shows
    // that the total is not taken from a wrapped value.
    EXPECT_THROW(list.duplicateSelected(std::numeric_limits<qint32>::max()), std::length_error);
    EXPECT_EQ(describe(list), "A*B*");
}

TEST(ImageEntryList, SelectedPathsAndSpansInListOrder) {
    const ImageEntryList list = makeList("A*B*CD*EF*G*");
    EXPECT_EQ(list.selectedPaths(), (QStringList{"A", "B", "D", "F", "G"}));
    // Neighbouring selected rows merge into one span with inclusive ends: D alone at row 3 gives
    // {3, 3}.
    EXPECT_EQ(list.selectedSpans(), (std::vector<RowSpan>{{0, 1}, {3, 3}, {5, 6}}));
    EXPECT_TRUE(makeList("ABC").selectedSpans().empty());
}

// Zero shares the singular wording with one; the plural starts at 2.
TEST(ImageEntryList, CountText) {
    const struct {
        qint64 count;
        const char* text;
    } cases[] = {{0, "0 image"}, {1, "1 image"}, {2, "2 images"}, {10000, "10000 images"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ImageEntryList::countText(c.count), c.text) << c.count;
    }
}

TEST(PictureSize, ReadsWidthAndHeightOfAPngWithAnAwkwardName) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("a b %d 'q' \u00fc\u00df.png"));
    ASSERT_TRUE(QImage(7, 3, QImage::Format_ARGB32).save(path, "PNG"));
    EXPECT_EQ(pictureSize(path), QSize(7, 3));
}

TEST(PictureSize, JpegOrientationsWithAQuarterTurnSwapTheSides) {
    TempFolder folder;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QString path = folder.file(QStringLiteral("o%1.jpg").arg(orientation));
        test::makeOrientedJpeg(path, orientation);
        // Orientations 5 to 8 include a quarter turn, so the 40 x 20 picture is expected to
        // measure 20 x 40.
        const QSize expected = orientation >= 5 ? QSize(20, 40) : QSize(40, 20);
        EXPECT_EQ(pictureSize(path), expected) << "orientation " << orientation;
    }
}

// A PNG whose header claims 100,000 x 50,000 pixels, followed by a stub of image data: its size
// can only be had from the header, since decoding it would need 20 GB.
QByteArray hugePngHeader() {
    const auto crc32 = [](const QByteArray& bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
            // which would flip the upper bits of the checksum.
            crc ^= static_cast<quint8>(byte);
            for (int bit = 0; bit < 8; ++bit) {
                // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
                // polynomial is mixed in only when a 1 is shifted out.
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            }
        }
        return ~crc;
    };
    const auto bigEndian = [](quint32 value) {
        QByteArray bytes(4, 0);
        for (int i = 0; i < 4; ++i) {
            // The shifts run 24, 16, 8, 0, so the highest byte comes first: 100000 is 0x000186A0
            // and becomes 00 01 86 A0.
            bytes[i] = static_cast<char>(value >> (24 - 8 * i));
        }
        return bytes;
    };
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray typed = QByteArray(type) + data;
        // The length counts the data alone, 13 for IHDR, while the checksum covers the type and
        // the data.
        return bigEndian(static_cast<quint32>(data.size())) + typed + bigEndian(crc32(typed));
    };
    // width, height, 8 bits, RGBA, deflate, no filter method, not interlaced.
    const QByteArray header =
        bigEndian(100000) + bigEndian(50000) + QByteArray("\x08\x06\0\0\0", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", QByteArray("\x78\x9c", 2));
}

TEST(PictureSize, AHugePictureIsMeasuredWithoutDecodingIt) {
    TempFolder folder;
    QFile file(folder.file("huge.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(hugePngHeader());
    // Closing flushes the buffered bytes to disk before pictureSize opens the file by its name.
    file.close();
    EXPECT_EQ(pictureSize(file.fileName()), QSize(100000, 50000));
}

TEST(PictureSize, WhatCannotBeReadHasNoSize) {
    TempFolder folder;
    QFile text(folder.file("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    text.close();
    EXPECT_EQ(pictureSize(folder.file("notes.png")), std::nullopt);
    EXPECT_EQ(pictureSize(folder.file("missing.jpg")), std::nullopt);
    // A folder is a path that exists but holds no picture, so it too has no size.
    EXPECT_EQ(pictureSize(folder.path()), std::nullopt);
}

} // namespace
} // namespace plexmont
