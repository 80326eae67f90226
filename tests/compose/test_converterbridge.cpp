/*
 * Checks how pictures are handed to an external converter program: the arguments built for it, the
 * messages shown when it fails, and the files refused before it starts. The fixture writes a shell
 * script where the bridge looks for the converter, and the text of the input file picks what that
 * script does. Each conversion then runs the script as a real process, and the test reads the
 * outcome from the recorded window messages, the log and the files on disk. The remaining tests
 * call the helper functions directly. The fixture needs a POSIX shell, and the refusal test needs
 * named pipes.
 */
#include "compose/converter/converterbridge.h"
#include "compose/converter/picturecheck.h"
#include "platform/filestatus.h"
#include "recordingwindow.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace plexmont {
namespace {

using test::RecordingWindow;
using test::TempFolder;

TEST(ConverterArguments, FlattenOnlyForAColorBackground) {
    // Colour 0 means no background, so the flattening options are left out. Any other colour adds
    // the background and removes the alpha channel. Spaces, percent signs and ampersands in a path
    // stay as they are, without quoting.
    EXPECT_EQ(converterArguments("/p/in put.png", "/d/temp.bmp", 0),
              (QStringList{"/p/in put.png", "-auto-orient", "/d/temp.bmp"}));
    EXPECT_EQ(converterArguments("/p/a%d&^.gif", "/d/temp.bmp", 0xFEFEFE),
              (QStringList{"/p/a%d&^.gif", "-auto-orient", "-background", "#FEFEFE", "-alpha",
                           "remove", "-alpha", "off", "/d/temp.bmp"}));
}

TEST(ConverterArguments, ARelativeNameCannotPassForAnOption) {
    // ImageMagick reads a leading dash as an option and a leading @ as a file holding a list of
    // names. Making both paths absolute puts a slash first, so neither reading can apply.
    const QStringList arguments = converterArguments("-size", "@list.bmp", 0);
    EXPECT_EQ(arguments.first(), QDir::current().absoluteFilePath("-size"));
    EXPECT_EQ(arguments.last(), QDir::current().absoluteFilePath("@list.bmp"));
}

TEST(ColorToHex, RedGreenBlueInUpperCase) {
    // Red sits in the lowest byte, so the bytes come out in reverse order: 0xABCDEF has EF lowest
    // and becomes #EFCDAB. The last case shows that zeros are padded to six digits.
    const struct {
        std::uint32_t color;
        const char* text;
    } cases[] = {{0x010101, "#010101"},
                 {0xFEFEFE, "#FEFEFE"},
                 {0x0000FF, "#FF0000"},
                 {0xABCDEF, "#EFCDAB"},
                 {0, "#000000"}};
    for (const auto& c : cases) {
        EXPECT_EQ(colorToHex(c.color), QString(c.text));
    }
}

TEST(FileSizeOf, SizeOrMinusOne) {
    TempFolder folder;
    // An existing file of no bytes must give 0, distinct from the -1 of a missing one. The hidden
    // and non-ASCII names check that neither affects the lookup.
    QFile empty(folder.file(".hidden empty"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile some(folder.file("ünï.bin"));
    ASSERT_TRUE(some.open(QIODevice::WriteOnly));
    some.write("12345");
    some.close();
    EXPECT_EQ(fileSizeOf(folder.file("missing")), -1);
    EXPECT_EQ(fileSizeOf(folder.file(".hidden empty")), 0);
    EXPECT_EQ(fileSizeOf(folder.file("ünï.bin")), 5);
    EXPECT_GE(fileSizeOf(folder.path()), 0) << "a folder is found too";
}

// A converter made for the test: a shell script whose behaviour the input file's text selects.
class FakeConverter : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(folder_.file("imagemagick")));
        QFile script(folder_.file("imagemagick/magick"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The raw string leaves backslashes for the shell, whose printf turns the octal escapes
        // into UTF-8 bytes. The empty loop over the arguments leaves the last one, the output
        // path, in $last. The long case writes its text to standard output while the other
        // messages go to standard error, so the bridge has to collect both.
        script.write(R"(#!/bin/sh
input=$1
for last; do :; done
case $(cat "$input") in
  long) # one line of 3,000 bytes with two- and three-byte letters, in pieces
    i=0; while [ $i -lt 100 ]; do printf 'ab\303\251\342\202\254-%03d|' $i; i=$((i + 1)); done
    printf '\nsecond line\n'; exit 1 ;;
  silent) exit 1 ;;
  empty) : > "$last"; echo "MAGICK: cannot write magick: really" >&2; exit 1 ;;
  args) for a; do printf '%s\n' "$a"; done > "$last"; exit 0 ;;
  ok) echo "magick: a warning only" >&2; printf 'BM' > "$last"; exit 0 ;;
  partial) printf 'BM' > "$last"; echo "magick: WriteBlob Failed \`$last' @ blob.c" >&2; exit 1 ;;
esac
)");
        // Closing flushes the script to disk and must come before it is run: Linux refuses to
        // execute a file still open for writing. The execute permission has to be added because a
        // newly created file lacks it.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool convert(const QByteArray& behaviour, const QString& output,
                 const ConversionNames& names = {}) {
        QFile input(folder_.file("in put.txt"));
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning bool does not allow.
        EXPECT_TRUE(input.open(QIODevice::WriteOnly));
        input.write(behaviour);
        input.close();
        // A new bridge is made for each call, but the window and log belong to the fixture, so
        // messages and log lines add up over several conversions in one test.
        ConverterBridge bridge(ConverterLocation::besideProgram(folder_.path()), window_, log_);
        return bridge.convertAndReport(folder_.file("in put.txt"), output, 0, names);
    }

    TempFolder folder_;
    RecordingWindow window_;
    ConverterLog log_;
};

TEST_F(FakeConverter, OutputInLongPiecesArrivesWholeAndInOrder) {
    convert("long", folder_.file("out.bmp"));
    QString expected;
    for (int i = 0; i < 100; ++i) {
        // Padding to three digits matches the script's %03d, giving 000 to 099. A letter split
        // between two reads, or pieces out of order, would make the comparison fail.
        expected += QStringLiteral("abé€-%1|").arg(i, 3, 10, QLatin1Char('0'));
    }
    const QStringList lines = log_.lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).contains("in put.txt")) << "the first line records the command";
    EXPECT_EQ(lines.at(1), expected);
    EXPECT_EQ(lines.at(2), "second line");
    ASSERT_EQ(window_.messages.size(), 1u);
    // Only the first line of the converter's output is shown to the user; the second appears in
    // the log alone.
    EXPECT_EQ(window_.messages[0].text, expected);
    EXPECT_EQ(window_.messages[0].title, "ERROR");
    EXPECT_EQ(window_.messages[0].icon, MessageIcon::Error);
}

TEST_F(FakeConverter, ASilentFailureShowsNothing) {
    convert("silent", folder_.file("out.bmp"));
    EXPECT_TRUE(window_.messages.empty());
    // The single line is the recorded command, since the script printed nothing.
    EXPECT_EQ(log_.lines().size(), 1);
}

TEST_F(FakeConverter, AnEmptyOutputIsAFailureAndThePrefixGoesInAnyCase) {
    convert("empty", folder_.file("out.bmp"));
    ASSERT_EQ(window_.messages.size(), 1u);
    // The prefix is removed at the start in capitals and again in the middle in small letters.
    EXPECT_EQ(window_.messages[0].text, "cannot write really");
}

TEST_F(FakeConverter, SuccessShowsNoMessageEvenWithWarnings) {
    convert("ok", folder_.file("out.bmp"));
    EXPECT_TRUE(window_.messages.empty());
    EXPECT_EQ(fileSizeOf(folder_.file("out.bmp")), 2);
}

TEST_F(FakeConverter, PathsReachTheConverterUnchanged) {
    // The name mixes characters that a shell or a format string would treat specially. The script
    // writes each argument it received on its own line, so a split or altered path would show up
    // in the list.
    const QString output = folder_.file("a b%d 50% &^ \"q\" 'x' ünï.bmp");
    convert("args", output);
    QFile written(output);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "written under exactly its name";
    EXPECT_EQ(QString::fromUtf8(written.readAll()).split('\n', Qt::SkipEmptyParts),
              (QStringList{folder_.file("in put.txt"), "-auto-orient", output}));
}

TEST_F(FakeConverter, AMissingConverterSaysWhereItShouldBe) {
    QFile::remove(folder_.file("imagemagick/magick"));
    convert("ok", folder_.file("out.bmp"));
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, "File not found!\r\r" + folder_.file("imagemagick/magick") +
                                            "\r\rPlease reinstall the software.");
    EXPECT_EQ(window_.messages[0].title, "ERROR");
    EXPECT_EQ(fileSizeOf(folder_.file("out.bmp")), -1);
}

// A converter that exits with a failure has failed, whatever it wrote; its message names the
// temporary file as the file the user knows.
TEST_F(FakeConverter, ANonZeroExitIsAFailureWhateverWasWritten) {
    const QString temporary = folder_.file(".out.png-Ab12Cd.png");
    // The names map the temporary path to the user's own, which is why the message quotes
    // /home/u/out.png although the script printed the temporary path.
    EXPECT_FALSE(
        convert("partial", temporary, {"/home/u/out.png", {{temporary, "/home/u/out.png"}}, {}}));
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, "WriteBlob Failed `/home/u/out.png' @ blob.c");
    // The script did write two bytes before failing, so -1 shows that the bridge deleted them.
    EXPECT_EQ(fileSizeOf(temporary), -1) << "a truncated file is no result";
    EXPECT_TRUE(convert("ok", folder_.file("out.bmp"))) << "warnings are no failure";
}

TEST_F(FakeConverter, AConverterThatCannotStartSaysWhy) {
    const QString converter = folder_.file("imagemagick/magick");
    const struct {
        const char* name;
        QByteArray firstLine;
        QFile::Permissions permissions;
        const char* reason;
    } cases[] = {
        {"not executable", "#!/bin/sh", QFile::ReadOwner | QFile::WriteOwner,
         "it may not be run (permission denied)"},
        {"bad interpreter", "#!/no/such/shell",
         QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner,
         "the interpreter named on its first line cannot be found"},
    };
    for (const auto& c : cases) {
        // The window keeps its messages between conversions, so without this reset the second case
        // would count two.
        window_ = RecordingWindow();
        QFile script(converter);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(c.firstLine + "\nexit 0\n");
        script.close();
        // Reopening an existing file keeps its old permissions, so each case sets its own: the
        // first takes away the execute right given in SetUp, the second gives it back so that only
        // the interpreter is at fault.
        script.setPermissions(c.permissions);
        EXPECT_FALSE(convert("ok", folder_.file("out.bmp"))) << c.name;
        ASSERT_EQ(window_.messages.size(), 1u) << c.name;
        EXPECT_EQ(window_.messages[0].text, QStringLiteral("The converter cannot be started: ") +
                                                c.reason + ".\r\r" + converter +
                                                "\r\rPlease reinstall the software.")
            << c.name;
    }
}

// A folder, a pipe or a device is no picture: refused before any converter starts, since the
// converter would wait on a pipe for ever.
TEST(RefusedPicture, OnlyRegularFilesOfAFittingSizeGoToTheConverter) {
    TempFolder folder;
    const QString bomb = folder.file("bomb.png");
    // The header claims 2,500 million pixels. That is also above the limit set below, yet the
    // expected message is about the file's bytes, so that check has to decide first.
    test::makeDeclaredHugePng(bomb, 50000, 50000);
    const QString fifo = folder.file("pipe.png");
    // Nothing opens the other end, so an ordinary blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Noise, so that its bytes hold its pixels: 1.2 megapixels.
    QImage noise(1200, 1000, QImage::Format_RGB32);
    // The fixed seed gives the same picture on every run.
    QRandomGenerator random(3);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            noise.setPixel(x, y, random.generate() | 0xff000000u);
        }
    }
    const QString large = folder.file("large.png");
    ASSERT_TRUE(noise.save(large));
    // The noise picture has 1,200,000 pixels, just over this limit, while its size in bytes is
    // plausible, so only the limit can refuse it.
    setLargestPicture(1'000'000);
    const struct {
        QString path;
        const char* says; // empty: accepted
    } cases[] = {
        {folder.path(), "cannot be read as a picture: it is a folder."},
        {fifo, "cannot be read as a picture: it is a named pipe, not a file."},
        {"/dev/null", "cannot be read as a picture: it is a device, not a file."},
        {folder.file("missing.png"), "cannot be read: it does not exist."},
        {bomb, "bytes can hold: the file is damaged, or made to use up memory."},
        {large, "declares 1200 x 1000 pixels, more than the largest picture allowed (1 "
                "megapixels)."},
    };
    for (const auto& c : cases) {
        const std::optional<QString> refusal = refusedPicture(c.path);
        if (*c.says == 0) {
            EXPECT_FALSE(refusal) << c.path.toStdString();
        } else {
            ASSERT_TRUE(refusal) << c.path.toStdString();
            EXPECT_TRUE(refusal->contains(c.path)) << refusal->toStdString();
            // Comparing the ending leaves the start of the message free, apart from the path
            // checked above.
            EXPECT_TRUE(refusal->endsWith(c.says)) << refusal->toStdString();
        }
    }
    // The limit outlasts the call that sets it, so it is put back for later tests. Accepting the
    // same picture afterwards proves that the lowered limit was the only reason for refusing it.
    setLargestPicture(DefaultLargestPicture);
    EXPECT_FALSE(refusedPicture(large));
}

} // namespace
} // namespace plexmont
