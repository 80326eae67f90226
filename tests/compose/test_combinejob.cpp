/*
 * Runs the combine job from picture files on disk to the saved output, with a recording window in
 * the user's place. A test fills the shared inputs, queues the save dialog's answer and runs a
 * job; it then checks the outcome, the written file, the order of the window's events and what is
 * left in the folders. Expected pictures come from folding the append routines over pictures
 * rebuilt in memory. The later tests run the same list with one and with several converter workers
 * and compare both, or drive the prefetching loader directly. Inputs, window and log outlive a
 * single job, so tests that loop must reset what they check.
 */
#include "compose/job/combinejob.h"
#include "compose/job/outputsaver.h"
#include "compose/job/prefetchingloader.h"
#include "filebytes.h"
#include "picture/codecs/bmpdecoder.h"
#include "picture/codecs/bmpwriter.h"
#include "picture/color/backgroundcolor.h"
#include "picture/pictureheader.h"
#include "platform/filestatus.h"
#include "platform/replacingfile.h"
#include "polling.h"
#include "recordingwindow.h"
#include "referencefold.h"
#include "testpaths.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <cstring>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::RecordingWindow;
using test::TempFolder;

// Only the size: the colour follows from the picture's place in the list.
struct Picture {
    int width, height;
};

// The colour of picture i, distinct and opaque.
QColor colourOf(int i) {
    // 47 and 360 share no factor, so the hue repeats only after 360 pictures. Picture 1 has hue 47
    // and value 113, picture 8 hue 376 - 360 = 16 and value 204. The value stays between 100 and
    // 249, so no picture is black like a background.
    return QColor::fromHsv((i * 47) % 360, 200, 100 + (i * 13) % 150);
}

class Combining : public testing::Test {
protected:
    // The job keeps its temporary files in this folder, so data_.entries() after a run shows
    // whether it cleaned up.
    Combining() { inputs_.folder = data_.path(); }

    // Writes one PNG per size, each of its own colour, and lists them in order.
    // PNG pictures are decoded by the program; PPM and PBM ones only the converter reads.
    void addPictures(const std::vector<Picture>& pictures, const QString& format = "PNG") {
        for (const Picture& p : pictures) {
            // The number is the entry's place in the whole list, not in this call, so that names
            // stay distinct over several calls and loaded(i) can work out the same colour again.
            // After entries.clear() it starts at 0 and the earlier files are overwritten.
            const int i = static_cast<int>(inputs_.entries.size());
            const QString path =
                pictures_.file(QStringLiteral("picture %1.%2").arg(i).arg(format.toLower()));
            QImage image(p.width, p.height, QImage::Format_ARGB32);
            image.fill(colourOf(i));
            // A failed assertion returns from this helper only; the calling test runs on with a
            // shorter list.
            ASSERT_TRUE(image.save(path, format.toLatin1().constData()));
            inputs_.entries << path;
        }
    }

    // The name says PNG and the content is plain text, so reading it fails. The word "broken" in
    // the path is what loaded() goes by; a readable picture must not have it in its path.
    void addBroken() {
        const QString path =
            pictures_.file(QStringLiteral("broken %1.png").arg(inputs_.entries.size()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        inputs_.entries << path;
    }

    // The picture that folding the append routines over the loaded pictures gives.
    Bitmap loaded(int i) const {
        if (inputs_.entries[i].contains("broken")) {
            // A picture that cannot be read counts as an empty one in the fold, so its gap is
            // still added: 9 + 4 + 0 + 4 + 9 = 26 pixels wide for BrokenPictureLeavesTwoGaps.
            return Bitmap();
        }
        // The file gives only the size; the pixels are filled in from colourOf(i). This holds for
        // pictures written by addPictures in a format that keeps colours, not for others put in
        // the list.
        const QImage image(inputs_.entries[i]);
        Bitmap bitmap(image.width(), image.height(), PixelFormat::Bgra32);
        const QColor c = colourOf(i);
        bitmap.fill({static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.green()),
                     static_cast<std::uint8_t>(c.red()), 255});
        return bitmap;
    }

    // Joins the pictures from "from" up to but not including "to"; "from" must be a valid index,
    // as it is loaded in any case. The order matters, because each step centres and rounds anew:
    // widths 1, 2 and 5 put the first picture at 0 + 1 = 1, while centring it once in the final
    // width would give (5 - 1) / 2 = 2.
    Bitmap fold(int from, int to, bool right) const {
        Bitmap result = loaded(from);
        for (int i = from + 1; i < to; ++i) {
            result = right ? appendHorizontally(result, loaded(i), inputs_.options.gap,
                                                inputs_.options.background)
                           : appendVertically(result, loaded(i), inputs_.options.gap,
                                              inputs_.options.background);
        }
        return result;
    }

    // Makes a fresh job for each call, but the window and the log go on from earlier runs. A test
    // that counts messages over several runs has to clear them itself.
    CombineOutcome run(const QString& outputName, int workers = 1) {
        // The recording window hands this out when the job opens the save dialog; with no answer
        // queued the dialog counts as cancelled.
        window_.saveAnswers.push_back(out_.file(outputName));
        CombineJob job(inputs_, window_, ConverterLocation::besideProgram(test::buildFolder()),
                       log_);
        job.setConverterWorkers(workers);
        return job.run();
    }

    static void expectSamePixels(const Bitmap& actual, const Bitmap& expected) {
        // The sizes come first, so that the loops below read pixels that both pictures have.
        ASSERT_EQ(actual.width(), expected.width());
        ASSERT_EQ(actual.height(), expected.height());
        for (std::int64_t y = 0; y < expected.height(); ++y) {
            for (std::int64_t x = 0; x < expected.width(); ++x) {
                ASSERT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << x << ", " << y;
            }
        }
    }

    // Inputs, temporary files and results have a folder each, so a check of one folder's entries
    // is not disturbed by files of the others.
    TempFolder pictures_;
    TempFolder data_;
    TempFolder out_;
    RecordingWindow window_;
    ConverterLog log_;
    FixedCombineInputs inputs_;
};

// The whole event list is compared, so this also shows that the list is checked before the save
// dialog opens.
TEST_F(Combining, AnEmptyListOnlyBeeps) {
    CombineJob job(inputs_, window_, ConverterLocation::besideProgram(test::buildFolder()), log_);
    EXPECT_EQ(job.run(), CombineOutcome::EmptyList);
    EXPECT_EQ(window_.events, QStringList{"beep"});
}

// No answer is queued, which stands for the user closing the dialog. The dialog is the last event
// as well as the first: no cursor change, progress text or report follows it.
TEST_F(Combining, ACancelledSaveDialogStopsSilently) {
    addPictures({{4, 4}});
    CombineJob job(inputs_, window_, ConverterLocation::besideProgram(test::buildFolder()), log_);
    EXPECT_EQ(job.run(), CombineOutcome::Cancelled);
    EXPECT_EQ(window_.events, QStringList{"save dialog"});
}

// One list of pictures with the options as the user gave them, out-of-range values included, and
// the progress texts expected while it loads. The three closing texts are the same for each case,
// so the test checks them itself.
struct LayoutCase {
    const char* name;
    // Without a value the job saves just the first picture of the list.
    std::optional<LayoutMode> layout;
    std::vector<Picture> pictures;
    std::int64_t gap;
    std::int64_t perRow;
    // The index whose place a broken file takes; the size listed there is then unused.
    int brokenAt; // -1 for none
    QStringList progress;
};

// Combining is a plain fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second testing::Test base.
class Layouts : public Combining, public testing::WithParamInterface<LayoutCase> {};

// Each layout gives what folding the append routines over the same pictures gives.
TEST_P(Layouts, MatchTheFoldOfTheAppendRoutines) {
    const LayoutCase& c = GetParam();
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
        if (static_cast<int>(i) == c.brokenAt) {
            addBroken();
        } else {
            addPictures({c.pictures[i]});
        }
    }
    inputs_.options.layout = c.layout;
    inputs_.options.gap = c.gap;
    inputs_.options.perRow = c.perRow;
    inputs_.options.background = 0x336699;

    // The job gets the options unclamped. They are clamped below, after the run and only for the
    // expected picture, so the clamping tested is the job's own.
    ASSERT_EQ(run("result.bmp"), c.brokenAt < 0 ? CombineOutcome::Completed
                                                : CombineOutcome::CompletedWithoutSomePictures);
    // Expected: the fold, with the clamped gap and pictures per row.
    inputs_.options.gap = std::max<std::int64_t>(0, c.gap);
    const int n = inputs_.entryCount();
    Bitmap expected;
    if (!c.layout) {
        expected = loaded(0);
    } else if (*c.layout == LayoutMode::Grid) {
        // At least 1, which also keeps the row loop moving: a step of 0 or less would not reach
        // the end of the list.
        const int perRow = static_cast<int>(std::max<std::int64_t>(1, c.perRow));
        expected = fold(0, std::min(perRow, n), true);
        // The last row may be shorter. Seven pictures by three give the ranges 0 to 2, 3 to 5 and
        // 6 alone; the rows are 34, 34 and 6 pixels wide, so the last one starts at x = (34 - 6) /
        // 2 = 14.
        for (int start = perRow; start < n; start += perRow) {
            expected = appendVertically(expected, fold(start, std::min(start + perRow, n), true),
                                        inputs_.options.gap, inputs_.options.background);
        }
    } else {
        expected = fold(0, n, *c.layout == LayoutMode::Horizontal);
    }
    Bitmap result = readBmpFile(out_.file("result.bmp"));
    EXPECT_EQ(result.format(), PixelFormat::Bgr24) << "a colour background gives 24 bits";
    // The fold works with 32 bits a pixel and the file has 24, so the expected picture is brought
    // to the file's format before the comparison.
    expected.setPixelFormat(PixelFormat::Bgr24);
    expectSamePixels(result, expected);

    QStringList progress = window_.progressTexts;
    // Takes the closing texts off from the end, last one first; what remains are the texts of the
    // loading, which differ by case.
    EXPECT_EQ(progress.takeLast(), "");
    EXPECT_EQ(progress.takeLast(), "Saving, please wait...");
    EXPECT_EQ(progress.takeLast(), "Converting, please wait...");
    EXPECT_EQ(progress, c.progress);
    // A broken picture has a message of its own besides the final report.
    EXPECT_EQ(window_.messages.size(), c.brokenAt >= 0 ? 2u : 1u);
    EXPECT_EQ(window_.cursor, CursorShape::Default);
    EXPECT_EQ(data_.entries(), QStringList()) << "no converted copy left";
}

// A grid reports "1 / number of pictures" once and then counts finished rows: seven pictures by
// three give 1 / 7 and then 1 / 3 to 3 / 3. The other layouts count pictures, a broken one
// included. A gap of -5 is taken as 0 and a row of -2 pictures as 1, which makes two rows of one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Layouts,
    testing::Values(
        LayoutCase{
            "OnePicture", LayoutMode::Vertical, {{7, 5}}, 10, 5, -1, {"Processing 1 / 1..."}},
        LayoutCase{"Vertical",
                   LayoutMode::Vertical,
                   {{100, 50}, {60, 30}},
                   10,
                   5,
                   -1,
                   {"Processing 1 / 2...", "Processing 2 / 2..."}},
        LayoutCase{"HorizontalOddPixelBelow",
                   LayoutMode::Horizontal,
                   {{100, 50}, {60, 31}},
                   0,
                   5,
                   -1,
                   {"Processing 1 / 2...", "Processing 2 / 2..."}},
        LayoutCase{"OffsetsAreSumsOfHalves",
                   LayoutMode::Vertical,
                   {{1, 3}, {2, 3}, {5, 3}},
                   0,
                   5,
                   -1,
                   {"Processing 1 / 3...", "Processing 2 / 3...", "Processing 3 / 3..."}},
        LayoutCase{"BrokenPictureLeavesTwoGaps",
                   LayoutMode::Horizontal,
                   {{9, 6}, {9, 6}, {9, 6}},
                   4,
                   5,
                   1,
                   {"Processing 1 / 3...", "Processing 2 / 3...", "Processing 3 / 3..."}},
        LayoutCase{"BrokenFirstPictureLeavesAStrip",
                   LayoutMode::Vertical,
                   {{9, 6}, {5, 6}},
                   3,
                   5,
                   0,
                   {"Processing 1 / 2...", "Processing 2 / 2..."}},
        LayoutCase{"GridOfSevenByThree",
                   LayoutMode::Grid,
                   {{10, 8}, {12, 6}, {8, 9}, {10, 8}, {11, 7}, {9, 8}, {6, 5}},
                   2,
                   3,
                   -1,
                   {"Processing 1 / 7...", "Processing 1 / 3...", "Processing 2 / 3...",
                    "Processing 3 / 3..."}},
        LayoutCase{"GridWiderThanTheList",
                   LayoutMode::Grid,
                   {{10, 8}, {12, 6}},
                   1,
                   5,
                   -1,
                   {"Processing 1 / 2...", "Processing 1 / 1..."}},
        LayoutCase{"GridOfOneIsVertical",
                   LayoutMode::Grid,
                   {{10, 8}, {4, 6}, {7, 3}},
                   2,
                   1,
                   -1,
                   {"Processing 1 / 3...", "Processing 1 / 3...", "Processing 2 / 3...",
                    "Processing 3 / 3..."}},
        LayoutCase{"NegativeGapAndRowCountAreClamped",
                   LayoutMode::Grid,
                   {{10, 8}, {4, 6}},
                   -5,
                   -2,
                   -1,
                   {"Processing 1 / 2...", "Processing 1 / 2...", "Processing 2 / 2..."}},
        LayoutCase{"NoLayoutSavesTheFirstPicture",
                   std::nullopt,
                   {{10, 8}, {4, 6}},
                   2,
                   5,
                   -1,
                   {"Processing 1 / 2..."}}),
    [](const testing::TestParamInfo<LayoutCase>& p) { return std::string(p.param.name); });

// The last four events fix the order of the end: the progress text is emptied and the cursor set
// back before the beep and the report, so the window is at rest while the message is up.
TEST_F(Combining, TheReportNamesTheFileAndTheCleanUpRunsFirst) {
    addPictures({{3, 3}, {3, 3}});
    // A name's bidirectional controls are shown escaped.
    ASSERT_EQ(run(QStringLiteral("joined\u2067.png")), CombineOutcome::Completed);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text,
              "Process completed!\r\rFile Location: " + out_.file("joined\\u2067.png"));
    EXPECT_EQ(window_.messages[0].title, "Success");
    EXPECT_EQ(window_.messages[0].icon, MessageIcon::Information);
    const QStringList tail = window_.events.mid(window_.events.size() - 4);
    EXPECT_EQ(tail, (QStringList{"progress: ", "cursor: default", "beep",
                                 "message: Success: " + window_.messages[0].text}));
    // The busy cursor comes only after the dialog has been answered.
    EXPECT_EQ(window_.events.mid(0, 2), (QStringList{"save dialog", "cursor: app-starting"}));
}

// A picture too big for its format is said in plain words, the job goes on to its report, and a
// file of that name stays as it was.
TEST_F(Combining, APictureTooBigForItsFormatIsReportedAndTheJobGoesOn) {
    // The gap makes the size, so the pictures can stay 1 x 10: 1 + 65,535 + 1 = 65,537 wide, and
    // 10 + 16,364 + 10 = 16,384 high, one more than WebP holds.
    const struct {
        const char* output;
        LayoutMode layout;
        std::int64_t gap;
        const char* message;
    } cases[] = {
        {"wide.gif", LayoutMode::Horizontal, 65535, // 65,537 pixels wide
         "GIF files cannot exceed 65,535 pixels in width or height."},
        {"wide.webp", LayoutMode::Horizontal, 16382, // 16,384 pixels wide
         "WebP files cannot exceed 16,383 pixels in width or height."},
        {"tall.webp", LayoutMode::Vertical, 16364, // 16,384 pixels high
         "WebP files cannot exceed 16,383 pixels in width or height."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // The window and the list outlive a case. Without clearing them the second case would join
        // four pictures and find the messages of the first.
        inputs_.entries.clear();
        window_.messages.clear();
        addPictures({{1, 10}, {1, 10}});
        inputs_.options.layout = c.layout;
        inputs_.options.gap = c.gap;
        // A file already stands at the output's path, as when the user picks an existing one to
        // overwrite.
        QFile old(out_.file(c.output));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's old picture");
        old.close();
        ASSERT_EQ(run(c.output), CombineOutcome::CompletedWithErrors);
        ASSERT_EQ(window_.messages.size(), 2u);
        EXPECT_EQ(window_.messages[0].text, c.message);
        EXPECT_EQ(window_.messages[0].title, "ERROR");
        EXPECT_EQ(window_.messages[1].text, "Completed with some errors!");
        EXPECT_EQ(window_.messages[1].title, "Failed!");
        EXPECT_EQ(window_.messages[1].icon, MessageIcon::Warning);
        // The job got as far as saving: these sizes are refused there, not before the pictures are
        // loaded. The empty text shows that the clean-up ran after the refusal.
        EXPECT_EQ(window_.progressTexts.mid(window_.progressTexts.size() - 3),
                  (QStringList{"Converting, please wait...", "Saving, please wait...", ""}));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "the user's old picture");
        old.close();
        EXPECT_EQ(out_.entries(), QStringList{c.output}) << "no file of the saver's is left";
        // The next case expects its own file to be the only one in the folder.
        QFile::remove(out_.file(c.output));
    }
}

// JPEG holds 65,500 pixels a side. A join its pictures' headers show longer is refused before any
// of them is loaded; one whose pictures only the converter can size is refused by the saver. Both
// say the format's own number, and a file of the output's name stays as it was.
TEST_F(Combining, AJoinLongerThanJpegHoldsIsRefusedWithItsLimit) {
    // The two flags are separate because a refusal can come before or after the loading. The
    // pictures are 1 pixel wide, so the joined width is the gap plus 2, and the first two rows lie
    // on both sides of the limit.
    const struct {
        const char* format;
        std::int64_t gap;
        bool refused;
        bool loaded;
    } cases[] = {
        {"PNG", 65498, false, true}, // 65,500 pixels wide
        {"PNG", 65499, true, false}, // 65,501
        {"PNG", 65533, true, false}, // 65,535
        {"PPM", 65499, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.gap + 2));
        inputs_.entries.clear();
        window_.messages.clear();
        // The check for "Processing 1 / 2..." searches the whole list. The first row leaves that
        // text behind, and the second must not find it.
        window_.progressTexts.clear();
        addPictures({{1, 10}, {1, 10}}, c.format);
        inputs_.options.layout = LayoutMode::Horizontal;
        inputs_.options.gap = c.gap;
        QFile old(out_.file("wide.jpg"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's old picture");
        old.close();
        const CombineOutcome outcome = run("wide.jpg");
        EXPECT_EQ(window_.progressTexts.contains("Processing 1 / 2..."), c.loaded);
        if (!c.refused) {
            EXPECT_EQ(outcome, CombineOutcome::Completed);
            // Reading the header is enough to know the format and size of the written file,
            // without decoding 65,500 columns.
            const std::optional<PictureHeader> written = readPictureHeader(out_.file("wide.jpg"));
            ASSERT_TRUE(written);
            EXPECT_EQ(written->format, HeaderFormat::Jpeg);
            EXPECT_EQ(written->width, 65500);
            EXPECT_EQ(written->height, 10);
        } else {
            EXPECT_EQ(outcome, CombineOutcome::CompletedWithErrors);
            ASSERT_EQ(window_.messages.size(), 2u);
            EXPECT_EQ(window_.messages[0].text,
                      "JPEG files cannot exceed 65,500 pixels in width or height.");
            EXPECT_EQ(window_.messages[0].title, "ERROR");
            EXPECT_EQ(window_.messages[1].text, "Completed with some errors!");
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), "the user's old picture");
            old.close();
        }
        // Holds on both roads: a finished save has replaced the old file under the same name, and
        // a refused one has left it alone.
        EXPECT_EQ(out_.entries(), QStringList{"wide.jpg"}) << "no file of the saver's is left";
        QFile::remove(out_.file("wide.jpg"));
    }
}

// Every writer's failure takes the one road: an "ERROR" box naming the output, the clean-up, then
// "Completed with some errors!", and nothing left in the data folder.
TEST_F(Combining, AFailedSaveOfAnyFormatIsShownAfterTheCleanUpAndLeavesNoTemporaryFile) {
    // Two to a row makes rows of 2 and 1, so the failure comes after both joins of a grid, across
    // and down.
    addPictures({{3, 3}, {4, 4}, {5, 5}});
    inputs_.options.layout = LayoutMode::Grid;
    inputs_.options.perRow = 2;
    for (const char* name :
         {"result.jpg", "result.png", "result.webp", "result.gif", "result.tif", "result.bmp"}) {
        SCOPED_TRACE(name);
        window_.messages.clear();
        window_.beeps = 0;
        // The parent folder does not exist, so each writer fails at creating its file, whatever
        // its format.
        const QString output = out_.file(QStringLiteral("no such folder/") + name);
        window_.saveAnswers.push_back(output);
        CombineJob job(inputs_, window_, ConverterLocation::besideProgram(test::buildFolder()),
                       log_);
        EXPECT_EQ(job.run(), CombineOutcome::CompletedWithErrors);
        EXPECT_EQ(window_.progressTexts.last(), "");
        EXPECT_EQ(window_.cursor, CursorShape::Default);
        // Two boxes but one beep. The counter is set to 0 for each name, as the window is shared
        // by the whole loop.
        EXPECT_EQ(window_.beeps, 1);
        ASSERT_EQ(window_.messages.size(), 2u);
        EXPECT_EQ(window_.messages[0].title, "ERROR");
        EXPECT_EQ(window_.messages[0].icon, MessageIcon::Error);
        EXPECT_TRUE(window_.messages[0].text.contains(output))
            << window_.messages[0].text.toStdString();
        EXPECT_EQ(window_.messages[1].text, "Completed with some errors!");
        EXPECT_EQ(window_.messages[1].title, "Failed!");
        EXPECT_EQ(data_.entries(), QStringList());
    }
}

// The program decodes PNG pictures itself: a grid of them never runs the converter, and nothing
// stays in the data folder.
TEST_F(Combining, AGridOfPngPicturesNeedsNoConverter) {
    addPictures({{3, 3}, {4, 4}, {5, 5}, {6, 6}});
    inputs_.options.layout = LayoutMode::Grid;
    inputs_.options.perRow = 2;
    ASSERT_EQ(run("grid.bmp"), CombineOutcome::Completed);
    // The converter's log stands as the witness: a run of the converter would have left lines in
    // it.
    EXPECT_TRUE(log_.lines().isEmpty()) << log_.text().toStdString();
    EXPECT_EQ(data_.entries(), QStringList());
}

// A data folder that cannot be written is said once, naming it, before any picture is converted.
TEST_F(Combining, AnUnwritableDataFolderIsOneClearMessage) {
    addPictures({{3, 3}, {4, 4}, {5, 5}});
    // A folder inside data_ that is not created, so that writing to it fails.
    inputs_.folder = data_.file("missing folder/");
    window_.saveAnswers.push_back(out_.file("result.png"));
    CombineJob job(inputs_, window_, ConverterLocation::besideProgram(test::buildFolder()), log_);
    // This failure leaves run() as an exception instead of an outcome. The cursor is checked after
    // the catch, because it has to be set back on this way out too.
    try {
        job.run();
        ADD_FAILURE() << "the job went on without a data folder";
    } catch (const std::runtime_error& error) {
        // what() holds bytes in the local 8-bit encoding, and the folder's path may have letters
        // outside ASCII. Only the start of the text is compared; what follows it is left open.
        EXPECT_TRUE(QString::fromLocal8Bit(error.what())
                        .startsWith("The folder for temporary files \"" + inputs_.folder +
                                    "\" cannot be written"))
            << error.what();
    }
    EXPECT_TRUE(window_.messages.empty()) << "no converter message per picture";
    EXPECT_EQ(log_.lines(), QStringList()) << "no converter was started";
    EXPECT_EQ(window_.cursor, CursorShape::Default);
    EXPECT_EQ(out_.entries(), QStringList());
}

// With some pictures readable the outcome is CompletedWithoutSomePictures and a file is written;
// with none it is CompletedWithErrors and the output's path is not touched.
TEST_F(Combining, OnlyFailedPicturesGiveNoFileAndTheFailedReport) {
    addBroken();
    addBroken();
    QFile old(out_.file("result.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older result");
    old.close();
    EXPECT_EQ(run("result.png"), CombineOutcome::CompletedWithErrors);
    EXPECT_EQ(window_.messages.back().text, "Completed with some errors!");
    // Nothing replaced it, so the old file stays as it was.
    QFile kept(out_.file("result.png"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "an older result");
}

// What each output format makes of a transparent background: two 6 x 4 pictures, half
// transparent, side by side with a gap of 2.
struct FormatCase {
    // This is also the output's file name, and its extension chooses the format.
    const char* name;
    std::uint32_t background;
    const char* signature; // the file's first bytes
    // Whether the gap reads back transparent. It depends on the background as well as the format:
    // a PNG on white is false too.
    bool keepsAlpha;
};

class Formats : public Combining, public testing::WithParamInterface<FormatCase> {};

TEST_P(Formats, BackgroundAndAlphaAsTheFormatAllows) {
    const FormatCase& c = GetParam();
    // Columns 0 to 2 are clear and 3 to 5 nearly white and opaque, so each picture has both kinds
    // of pixel.
    for (int i = 0; i < 2; ++i) {
        QImage image(6, 4, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int y = 0; y < 4; ++y) {
            for (int x = 3; x < 6; ++x) {
                image.setPixel(x, y, qRgba(250, 250, 250, 255));
            }
        }
        const QString path = pictures_.file(QStringLiteral("half %1.png").arg(i));
        ASSERT_TRUE(image.save(path, "PNG"));
        inputs_.entries << path;
    }
    inputs_.options.layout = LayoutMode::Horizontal;
    inputs_.options.gap = 2;
    inputs_.options.background = c.background;
    ASSERT_EQ(run(c.name), CombineOutcome::Completed);

    QFile file(out_.file(c.name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The signature is compared up to its terminating zero, so just the leading text bytes of each
    // format are tested.
    EXPECT_TRUE(file.read(8).startsWith(c.signature)) << c.name;
    file.close();
    const QImage result(out_.file(c.name));
    // 6 + 2 + 6 = 14 pixels wide. The gap is columns 6 and 7; column 7 borders the second
    // picture's clear half, column 6 the first one's opaque half.
    ASSERT_EQ(result.size(), QSize(14, 4)) << c.name;
    EXPECT_EQ(result.hasAlphaChannel() && qAlpha(result.pixel(7, 1)) == 0, c.keepsAlpha) << c.name;
    const QRgb gap = result.pixel(7, 1);
    // The bounds are sums of three channels and leave some room, since JPEG does not keep exact
    // values and the backgrounds are not pure: black is 1 in each channel, white 254, which sums
    // to 762 of 765.
    if (c.background == TransparentColor && !c.keepsAlpha) {
        EXPECT_LE(qRed(gap) + qGreen(gap) + qBlue(gap), 12) << "the gap shows black";
    }
    if (c.background == WhiteColor) {
        EXPECT_GE(qRed(gap) + qGreen(gap) + qBlue(gap), 740) << "the gap shows white";
    }
    EXPECT_EQ(data_.entries(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, Formats,
                         testing::Values(FormatCase{"t.png", TransparentColor, "\x89PNG", true},
                                         FormatCase{"t.PNG", TransparentColor, "\x89PNG", true},
                                         FormatCase{"w.png", WhiteColor, "\x89PNG", false},
                                         FormatCase{"t.webp", TransparentColor, "RIFF", true},
                                         FormatCase{"t.jpg", TransparentColor, "\xFF\xD8", false},
                                         FormatCase{"t.gif", TransparentColor, "GIF8", false},
                                         FormatCase{"t.tif", TransparentColor, "II", false},
                                         FormatCase{"w.tiff", WhiteColor, "II", false},
                                         FormatCase{"t.bmp", TransparentColor, "BM", true},
                                         FormatCase{"w.bmp", WhiteColor, "BM", false}),
                         [](const testing::TestParamInfo<FormatCase>& p) {
                             // GoogleTest allows only letters, digits and underscores in test
                             // names, so "t.png" becomes "t_png". "t.PNG" stays distinct by its
                             // case.
                             QString name = QString::fromLatin1(p.param.name);
                             return name.replace('.', '_').toStdString();
                         });

// No layout or gap is set here, and the checks show what that gives: 3 wide and 3 + 2 = 5 high, so
// the pictures stand one above the other without a gap.
TEST_F(Combining, BmpDepthFollowsTheBackgroundAndUnknownExtensionsGetBmp) {
    addPictures({{3, 3}, {2, 2}});
    inputs_.options.background = TransparentColor;
    ASSERT_EQ(run("clear.bmp"), CombineOutcome::Completed);
    EXPECT_EQ(readBmpFile(out_.file("clear.bmp")).format(), PixelFormat::Bgra32);
    inputs_.options.background = BlackColor;
    ASSERT_EQ(run("black.bmp"), CombineOutcome::Completed);
    EXPECT_EQ(readBmpFile(out_.file("black.bmp")).format(), PixelFormat::Bgr24);
    ASSERT_EQ(run("odd name.xyz"), CombineOutcome::Completed);
    EXPECT_EQ(readBmpFile(out_.file("odd name.xyz")).width(), 3);
    ASSERT_EQ(run("no extension"), CombineOutcome::Completed);
    EXPECT_EQ(readBmpFile(out_.file("no extension")).height(), 5);
}

// The 300 columns go through more hues than a GIF palette has places. The upper bound is the
// format's; the lower one keeps a reduction to a handful of colours from passing. One row is
// enough, as the source's rows are alike.
TEST_F(Combining, AGifHasAtMost256Colors) {
    QImage image(300, 3, QImage::Format_RGB32);
    for (int x = 0; x < 300; ++x) {
        for (int y = 0; y < 3; ++y) {
            image.setPixelColor(x, y, colourOf(x));
        }
    }
    ASSERT_TRUE(image.save(pictures_.file("300 colours.png"), "PNG"));
    inputs_.entries << pictures_.file("300 colours.png");
    ASSERT_EQ(run("many.gif"), CombineOutcome::Completed);
    const QImage gif(out_.file("many.gif"));
    ASSERT_EQ(gif.width(), 300);
    QSet<QRgb> colors;
    for (int x = 0; x < gif.width(); ++x) {
        colors.insert(gif.pixel(x, 1));
    }
    EXPECT_LE(colors.size(), 256);
    EXPECT_GT(colors.size(), 64);
}

// Converting ahead on several workers changes nothing a user sees: the progress texts, the one
// message of the broken picture at its turn, the picture, and a clean data folder.
class ConvertingAhead : public Combining {
protected:
    // Runs the same inputs with one worker and then with the given number, and compares the files
    // byte by byte and the events one by one. The list must hold exactly one unreadable picture.
    // progressBefore and progressAfter are the texts directly before and after its message.
    void expectSameAsOneWorker(int workers, const QString& progressBefore,
                               const QString& progressAfter) {
        QByteArray results[2];
        QStringList events[2];
        const int counts[] = {1, workers};
        for (int i = 0; i < 2; ++i) {
            // A new window for each run, so that both event lists start empty and can be compared
            // from the first entry.
            window_ = RecordingWindow();
            // The worker count in the name keeps the second run from replacing the first run's
            // file.
            const QString name = QStringLiteral("result %1.bmp").arg(counts[i]);
            // Each list holds a picture that cannot be read.
            ASSERT_EQ(run(name, counts[i]), CombineOutcome::CompletedWithoutSomePictures);
            QFile file(out_.file(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            results[i] = file.readAll();
            events[i] = window_.events;
            EXPECT_EQ(data_.entries(), QStringList()) << counts[i] << " workers left files behind";
            const QStringList errors = window_.events.filter("message: ERROR:");
            ASSERT_EQ(errors.size(), 1) << counts[i];
            const qsizetype at = window_.events.indexOf(errors.first());
            EXPECT_EQ(window_.events.at(at - 1), "progress: " + progressBefore) << counts[i];
            // indexOf finds the first occurrence, so this also shows that the later text did not
            // appear before the message.
            EXPECT_EQ(window_.events.indexOf("progress: " + progressAfter), at + 1) << counts[i];
        }
        EXPECT_EQ(results[0], results[1])
            << "the same picture with 1 and " << workers << " workers";
        // All the same but the report, which names each run's own file.
        events[0].removeLast();
        events[1].removeLast();
        EXPECT_TRUE(events[0] == events[1]) << events[0].join('\n').toStdString() << "\n--\n"
                                            << events[1].join('\n').toStdString();
    }
};

TEST_F(ConvertingAhead, AGridWithABrokenPictureFirstInARow) {
    // With the broken one these are seven entries, rows of 3, 3 and 1, which is why the row texts
    // count to 3. The message belongs between the text for row 1 and the one for row 2.
    addPictures({{9, 6}, {7, 4}, {5, 8}});
    addBroken();
    addPictures({{6, 6}, {8, 3}, {4, 4}});
    inputs_.options.layout = LayoutMode::Grid;
    inputs_.options.perRow = 3;
    inputs_.options.gap = 2;
    inputs_.options.background = TransparentColor;
    // The broken picture is the fourth: the first of row 2, loaded after row 1 is finished.
    expectSameAsOneWorker(3, "Processing 1 / 3...", "Processing 2 / 3...");
}

// Small pictures that the program does not decode itself go to the converter in groups, the
// others decoded in between; a broken one makes its group convert one by one, and a large picture
// or a name that reads as a pattern is converted alone.
TEST_F(ConvertingAhead, ALongListOfSmallPicturesInGroups) {
    // Every third picture is a PNG: 8 of the 22, at 0, 3 and so on to 21. The 14 others go to the
    // converter, so its groups have gaps in them. The broken picture that follows has index 22 and
    // is therefore number 23 in the texts.
    for (int i = 0; i < 22; ++i) {
        addPictures({{3 + i % 5, 2 + i % 4}}, i % 3 == 0 ? "PNG" : "PPM");
    }
    addBroken();
    addPictures({{4, 5}, {6, 2}});
    QImage noise(320, 300, QImage::Format_ARGB32);
    // A fixed seed and unsigned arithmetic, which wraps at 2^32, give the same noise on each run.
    std::uint32_t seed = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, seed | 0xff000000u);
        }
    }
    ASSERT_TRUE(noise.save(pictures_.file("large noise.ppm"), "PPM"));
    // Makes sure the file counts as large: 320 x 300 x 3 = 288,000 bytes of pixels against
    // 262,144.
    ASSERT_GT(QFileInfo(pictures_.file("large noise.ppm")).size(), 256 * 1024);
    inputs_.entries << pictures_.file("large noise.ppm");
    // Entry 4 has to be a PPM for this name to be right, and it is, as 4 is not a multiple of 3.
    // The brackets are what makes the new name read as a pattern.
    ASSERT_TRUE(QFile::copy(inputs_.entries[4], pictures_.file("pattern [1].ppm")));
    inputs_.entries << pictures_.file("pattern [1].ppm");
    addPictures(std::vector<Picture>(12, Picture{5, 3}), "PPM");
    // Small files that hold pictures too large to read ahead: they wait as their converted files.
    addPictures({{700, 500}, {640, 520}}, "PBM");
    inputs_.options.layout = LayoutMode::Vertical;
    inputs_.options.gap = 1;
    inputs_.options.background = WhiteColor;
    // 22 + 1 + 2 + 1 + 1 + 12 + 2 = 41 entries. In a vertical layout the text for a picture comes
    // before it is loaded, so the message follows number 23.
    expectSameAsOneWorker(2, "Processing 23 / 41...", "Processing 24 / 41...");
}

// A job that ends before it takes every picture leaves none of the files converted ahead: small
// picture files that hold pictures too large to read ahead wait as their converted files.
TEST_F(ConvertingAhead, PicturesConvertedAheadGoWithTheJob) {
    // A PBM has one bit a pixel, so 700 x 500 takes about 44,000 bytes on disk, but 1,400,000 once
    // decoded to 32 bits.
    addPictures(std::vector<Picture>(40, Picture{700, 500}), "PBM");
    {
        // The loader lives only in this block. Its destructor has to remove the converted files of
        // the 39 pictures not taken, and the check after the block sees the result.
        PrefetchingLoader loader(
            ConverterLocation::besideProgram(test::buildFolder()), data_.path(), 2,
            static_cast<int>(inputs_.entries.size()),
            [this](int index) {
                return PrefetchingLoader::Entry{inputs_.entries.at(index), TransparentColor};
            },
            window_);
        std::optional<LaterPicture> later;
        EXPECT_EQ(loader.take(0, later).width(), 700);
        // Wait until pictures further on wait as files.
        ASSERT_TRUE(test::becomesTrue([&] { return !data_.entries().isEmpty(); },
                                      std::chrono::seconds(10)));
    }
    EXPECT_EQ(data_.entries(), QStringList());
}

// Small picture files can hold large pictures: a group decoded by the program holds only so much
// in memory, and the rest of its pictures wait as converted files.
TEST_F(ConvertingAhead, SmallFilesOfLargePicturesDoNotAllWaitInMemory) {
    // At 4 bytes a pixel each picture takes 36,000,000 bytes in memory and the five 180,000,000,
    // while a single colour compresses to a small PNG. The assertion below makes sure that the
    // files count as small.
    addPictures(std::vector<Picture>(5, Picture{3000, 3000}));
    ASSERT_LT(QFileInfo(inputs_.entries[0]).size(), 256 * 1024);
    PrefetchingLoader loader(
        ConverterLocation::besideProgram(test::buildFolder()), data_.path(), 1,
        static_cast<int>(inputs_.entries.size()),
        [this](int index) {
            return PrefetchingLoader::Entry{inputs_.entries.at(index), TransparentColor};
        },
        window_);
    for (int index = 0; index < 5; ++index) {
        std::optional<LaterPicture> later;
        const Bitmap picture = loader.take(index, later);
        EXPECT_EQ(picture.width(), 3000);
        // The colour belongs to the index, so this shows that each picture comes at its own turn,
        // whether it waited in memory or as a file.
        EXPECT_EQ(picture.pixel(1500, 1500),
                  (Bgra{static_cast<std::uint8_t>(colourOf(index).blue()),
                        static_cast<std::uint8_t>(colourOf(index).green()),
                        static_cast<std::uint8_t>(colourOf(index).red()), 255}));
        // Three of the five wait as files, so the other two, the one just taken among them, were
        // kept in memory.
        if (index == 0) {
            // The group is loaded as a whole before the first picture is handed over.
            EXPECT_EQ(data_.entries().size(), 3) << data_.entries().join(", ").toStdString();
        }
    }
    // The loader still exists here, so the files went as their pictures were taken, not with the
    // destructor.
    EXPECT_EQ(data_.entries(), QStringList());
}

// The workers scale the pictures they load, each to its own column's side, and a picture that is
// both damaged and too large to scale is told of as with one worker: damaged, then left out, at
// its turn. The columns hold every road a picture takes: decoded or converted and read in a group,
// a large file loaded alone, a small file that waits as its converted picture and is scaled when
// taken.
TEST_F(ConvertingAhead, ScaledPicturesAndTheirFailuresAsWithOneWorker) {
    // Writes a picture of noise, which hardly compresses, so the file's size follows from the
    // picture's. With kept below 1 the file is cut to that share of its length, which leaves the
    // header whole and the pixel data short.
    const auto noise = [this](const QString& name, int width, int height, double kept) {
        QImage image(width, height, QImage::Format_RGB888);
        std::uint32_t seed = static_cast<std::uint32_t>(width * 7919 + height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width * 3; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // Takes the top byte, because the low bits of such a generator repeat after a few
                // steps.
                image.scanLine(y)[x] = static_cast<uchar>(seed >> 24);
            }
        }
        const QString path = pictures_.file(name);
        EXPECT_TRUE(image.save(path));
        if (kept < 1) {
            QFile file(path);
            EXPECT_TRUE(file.resize(static_cast<qint64>(file.size() * kept)));
        }
        inputs_.entries << path;
    };
    // Two to a row: column 0 comes to 400 pixels wide, column 1 to 1,000.
    addPictures({{400, 3}});
    addPictures({{30, 20}}, "PPM");
    noise("damaged small.png", 2, 3000, 0.5);  // 400 x 600,000: more than the resampler takes
    noise("damaged large.png", 30, 9000, 0.8); // 1,000 x 300,000
    // Measured after the cut: 30 x 9,000 x 3 = 810,000 bytes of noise, of which about 80 % remain,
    // so the picture is still loaded alone.
    ASSERT_GT(QFileInfo(inputs_.entries.last()).size(), 256 * 1024);
    // This goes in column 0 but does not widen it to 700: the width checked at the end has 400 for
    // that column.
    addPictures({{700, 500}}, "PBM");
    addPictures({{1000, 2}});
    noise("damaged.png", 40, 30, 0.6);
    noise("large.ppm", 320, 300, 1);
    inputs_.options.layout = LayoutMode::Grid;
    inputs_.options.perRow = 2;
    inputs_.options.gap = 3;
    inputs_.options.background = WhiteColor;
    inputs_.options.scale = {ScaleChoice::Mode::Largest, 0};

    QByteArray results[2];
    QStringList events[2];
    const int counts[] = {1, 3};
    for (int i = 0; i < 2; ++i) {
        window_ = RecordingWindow();
        const QString name = QStringLiteral("result %1.bmp").arg(counts[i]);
        ASSERT_EQ(run(name, counts[i]), CombineOutcome::CompletedWithoutSomePictures);
        results[i] = test::fileBytes(out_.file(name));
        events[i] = window_.events;
        // Without this the two lists would differ in the file's name, "result 1.bmp" against
        // "result 3.bmp".
        events[i].removeLast(); // the report names each run's own file
        EXPECT_EQ(data_.entries(), QStringList()) << counts[i] << " workers left files behind";
    }
    for (const char* name : {"damaged small.png", "damaged large.png"}) {
        const QString quotedName = "\"" + pictures_.file(name) + "\"";
        const qsizetype at =
            events[0].indexOf("message: Warning: " + quotedName +
                              " is damaged: the picture's data ends early; the missing part is "
                              "grey.");
        // indexOf gives -1 when the warning is absent, so the index is asserted before it is used.
        // The next event has to be the error for the same picture, with nothing between them.
        ASSERT_GE(at, 0) << name;
        ASSERT_LT(at + 1, events[0].size());
        EXPECT_TRUE(events[0][at + 1].startsWith("message: ERROR: " + quotedName +
                                                 " cannot be scaled: it is too large to be scaled"))
            << events[0][at + 1].toStdString();
    }
    // Two messages for each of the two pictures that are damaged and too large, and one warning
    // for "damaged.png", which is still scaled and used. The report was taken off above.
    EXPECT_EQ(events[0].filter("message: ").size(), 5) << events[0].join('\n').toStdString();
    // The messages were looked up in the first run only; equal lists carry those checks over to
    // the run with three workers.
    EXPECT_TRUE(events[0] == events[1]) << events[0].join('\n').toStdString() << "\n--\n"
                                        << events[1].join('\n').toStdString();
    EXPECT_TRUE(results[0] == results[1]) << "the same picture with 1 and 3 workers";
    EXPECT_EQ(QImage(out_.file("result 3.bmp")).width(), 400 + 3 + 1000);
}

// The pictures are loaded by three workers and only the save fails, for want of the folder.
TEST_F(Combining, AJobWhoseSaveFailedLeavesNoFileOfItsWorkers) {
    addPictures({{3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}});
    inputs_.options.layout = LayoutMode::Horizontal;
    window_.saveAnswers.push_back(out_.file("no such folder/result.bmp"));
    CombineJob job(inputs_, window_, ConverterLocation::besideProgram(test::buildFolder()), log_);
    job.setConverterWorkers(3);
    EXPECT_EQ(job.run(), CombineOutcome::CompletedWithErrors);
    EXPECT_EQ(window_.cursor, CursorShape::Default);
    // The job object still exists at this point, so run() itself must have removed the files
    // before it returned.
    EXPECT_EQ(data_.entries(), QStringList());
}

} // namespace
} // namespace plexmont
