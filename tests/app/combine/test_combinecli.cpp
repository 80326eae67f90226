/*
 * Checks plexmont-combine at two levels. The first two tests call the parser directly and compare
 * the values it returns, including the refusals. The others start the built program as a child
 * process through runCombine() or QProcess, then compare its exit status, its messages and the
 * size or pixels of the picture it wrote. Their input pictures are made on the spot in the
 * fixture's temporary folder, so expected sizes follow from the numbers in each test.
 */
#include "app/combine/commandline.h"
#include "programrun.h"
#include "testpaths.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace plexmont {
namespace {

using test::TempFolder;

// The stored number has red in its lowest byte, so "#FF8000" becomes 0x0080FF and "#0a0B0c"
// becomes 0x0C0B0A. Zero is taken by "transparent", which is why black in either spelling has to
// come out as 0x010101: stored as 0 it could not be told apart. Names and hex digits are accepted
// in either case, and an empty optional means the text was refused.
TEST(CombineCommandLine, BackgroundsAreStoredAsTheMenuStoresThem) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> value;
    } cases[] = {{"transparent", 0u},      {"black", 0x010101u},   {"White", 0xFEFEFEu},
                 {"#000000", 0x010101u},   {"#FF8000", 0x0080FFu}, {"#0a0B0c", 0x0C0B0Au},
                 {"#12345", std::nullopt}, {"red", std::nullopt},  {"#GGGGGG", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(parseBackground(c.text), c.value) << c.text;
    }
}

TEST(CombineCommandLine, DefaultsAndRefusals) {
    const CombineCommandLine defaults = parseCombineCommandLine({"--output", "o.png", "a.png"});
    ASSERT_EQ(defaults.action, CombineCommandLine::Action::Combine);
    EXPECT_EQ(defaults.inputs.options.layout, LayoutMode::Vertical);
    EXPECT_EQ(defaults.inputs.options.perRow, 5);
    EXPECT_EQ(defaults.inputs.options.gap, 0);
    EXPECT_EQ(defaults.inputs.options.background, 0x010101u);
    EXPECT_TRUE(QDir::isAbsolutePath(defaults.output));
    EXPECT_TRUE(QDir::isAbsolutePath(defaults.inputs.entries.at(0)));

    // The limits are probed right at their edges: zero for the counts, -1 for the gap, and 1000001
    // for the scale, one more than the largest value accepted further down. The lists without an
    // option value, without an output or without a picture must end as usage errors too, not as a
    // job with defaults.
    const QStringList refused[] = {{"a.png"},
                                   {"--output", "o.png"},
                                   {"--output", "o.png", "--gap", "-1", "a.png"},
                                   {"--output", "o.png", "--per-row", "0", "a.png"},
                                   {"--output", "o.png", "--gap", "1000000000", "a.png"},
                                   {"--output", "o.png", "--jobs", "0", "a.png"},
                                   {"--output", "o.png", "--layout", "diagonal", "a.png"},
                                   {"--output", "o.png", "--frobnicate", "a.png"},
                                   {"--output", "o.png", "--scale", "0", "a.png"},
                                   {"--output", "o.png", "--scale", "1000001", "a.png"},
                                   {"--output", "o.png", "--scale", "widest", "a.png"},
                                   {"--output"}};
    for (const QStringList& arguments : refused) {
        EXPECT_EQ(parseCombineCommandLine(arguments).action, CombineCommandLine::Action::UsageError)
            << arguments.join(' ').toStdString();
    }
    // Leaving out --scale and writing "--scale none" have to give the same choice, a default
    // ScaleChoice.
    EXPECT_EQ(defaults.inputs.options.scale, ScaleChoice{});
    const struct {
        const char* value;
        ScaleChoice choice;
    } scales[] = {{"none", {}},
                  {"Smallest", {ScaleChoice::Mode::Smallest, 0}},
                  {"largest", {ScaleChoice::Mode::Largest, 0}},
                  {"1000000", {ScaleChoice::Mode::Pixels, 1'000'000}}};
    for (const auto& scale : scales) {
        const CombineCommandLine scaled =
            parseCombineCommandLine({"--scale", scale.value, "--output", "o.png", "a.png"});
        ASSERT_EQ(scaled.action, CombineCommandLine::Action::Combine) << scale.value;
        EXPECT_EQ(scaled.inputs.options.scale, scale.choice) << scale.value;
    }
    // Covers the "--name=value" spelling and the lone "--", after which an argument is a picture
    // even if it starts with dashes. Without that rule "--odd.png" would be refused as an unknown
    // option, as "--frobnicate" is above.
    const CombineCommandLine dashed =
        parseCombineCommandLine({"--output=o.png", "--layout=grid", "--", "--odd.png"});
    ASSERT_EQ(dashed.action, CombineCommandLine::Action::Combine);
    EXPECT_EQ(dashed.inputs.options.layout, LayoutMode::Grid);
    EXPECT_TRUE(dashed.inputs.entries.at(0).endsWith("/--odd.png"));
}

using test::Finished;

// The default argument runs the program in the build folder; a test that needs it elsewhere passes
// the path of its own copy.
Finished runCombine(const QStringList& arguments,
                    const QString& program = test::buildFolder() + "/plexmont-combine") {
    return test::runProgram(program, arguments);
}

class CombineProgram : public testing::Test {
protected:
    // Saves a picture of one colour and returns its full path. QImage picks the file format from
    // the name's suffix, so the name decides which reader the program needs. The check is an
    // EXPECT because ASSERT macros work only in functions that return void.
    QString picture(const QString& name, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(folder_.file(name)));
        return folder_.file(name);
    }
    // GoogleTest builds a new fixture for each test, so no test sees another's files.
    TempFolder folder_;
};

TEST_F(CombineProgram, JoinsAndReportsWithTheExitStatus) {
    // Blanks, non-ASCII letters and percent signs in the names must reach the files and the
    // messages unchanged; a name used as a format string would come out altered.
    const QString a = picture("a b.png", 10, 4);
    const QString b = picture("ünï %d.jpg", 6, 3);
    const Finished done = runCombine({"--layout", "horizontal", "--gap", "2", "--background",
                                      "#FF0000", "--output", folder_.file("out 50%.png"), a, b});
    EXPECT_EQ(done.status, 0) << done.output.toStdString();
    EXPECT_TRUE(done.output.contains("Processing 2 / 2..."));
    EXPECT_TRUE(done.output.endsWith("File Location: \"" + folder_.file("out 50%.png") +
                                     "\"\nProcess completed!\n"))
        << done.output.toStdString();
    const QImage result(folder_.file("out 50%.png"));
    // Side by side the widths add up with the gap, 10 + 2 + 6 = 18, and the taller picture gives
    // the height, 4. Columns 10 and 11 are the gap, so the pixel at x = 11 shows the background,
    // and would be blue if red and blue were swapped on the way.
    EXPECT_EQ(result.size(), QSize(18, 4));
    EXPECT_EQ(result.pixel(11, 1), qRgb(255, 0, 0)) << "the gap has the background colour";
}

// Standard error on a terminal: one progress line, rewritten in place with how far the job has
// come, and gone before the closing message; standard output stays as it was.
TEST_F(CombineProgram, ShowsOneProgressLineOnATerminal) {
    const QString a = picture("a.png", 8, 8);
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    QProcess process;
    // Runs in the child between fork and exec, where only async-signal-safe calls such as dup2 are
    // allowed. It replaces standard error alone, so standard output stays the pipe that QProcess
    // reads.
    process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    process.start(
        test::buildFolder() + "/plexmont-combine",
        {"--layout", "grid", "--per-row", "2", "--output", folder_.file("out.png"), a, a, a, a, a});
    // The terminal is read only after the program has ended, so everything it writes has to fit
    // into the terminal's buffer.
    ASSERT_TRUE(process.waitForFinished(120000));
    ::close(slave);
    EXPECT_EQ(process.exitCode(), 0);
    QByteArray terminal;
    char buffer[4096];
    // The slave end must be closed here before this loop: while this process held it open, read()
    // would wait for more instead of failing once the buffered text is used up. That failure, or a
    // zero, ends the loop.
    for (ssize_t got = 0; (got = ::read(master, buffer, sizeof buffer)) > 0;) {
        terminal.append(buffer, got);
    }
    ::close(master);
    const std::string shown = terminal.toStdString();
    // Five pictures at two a row make three rows, and the progress counts rows: hence "/ 3" and
    // not "/ 5".
    EXPECT_NE(shown.find("\rProcessing 1 / 3..."), std::string::npos) << shown;
    // The sequence "\x1b[K" clears from the cursor to the end of the line, so a shorter text
    // leaves no remains of a longer one.
    EXPECT_NE(shown.find("Processing 2 / 3... 100%\x1b[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Saving, please wait... 100%\x1b[K"), std::string::npos) << shown;
    // A terminal turns "\n" into "\r\n" on output, so a progress message printed as a line of its
    // own would show up in this form.
    EXPECT_EQ(terminal.count("Processing 2 / 3...\r\n"), 0) << "not a line of its own: " << shown;
    EXPECT_NE(shown.find("\r\x1b[KFile Location: "), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nProcess completed!"), std::string::npos) << shown;
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}

// Status 0 means the job or the request for help succeeded, 1 that a picture was left out or the
// result could not be saved, and 2 that the command line was refused. The picture is one pixel
// wide to reach JPEG's limit exactly: 1 + 65498 + 1 = 65500 is saved, and one more pixel of gap is
// refused.
TEST_F(CombineProgram, ExitStatusTellsHowTheJobEnded) {
    const QString a = picture("a.png", 1, 10);
    // Noise, so that its file holds its 1.2 megapixels.
    QImage noise(1200, 1000, QImage::Format_RGB32);
    // The fixed seed gives the same noise in each run.
    QRandomGenerator random(5);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            noise.setPixel(x, y, random.generate() | 0xff000000u);
        }
    }
    ASSERT_TRUE(noise.save(folder_.file("large.jpg")));
    const struct {
        QStringList arguments;
        int status;
        const char* says;
    } cases[] = {
        // JPEG holds 65,500 pixels a side.
        {{"--layout", "horizontal", "--gap", "65498", "--output", folder_.file("wide.jpg"), a, a},
         0,
         "Process completed!"},
        {{"--layout", "horizontal", "--gap", "65499", "--output", folder_.file("wider.jpg"), a, a},
         1,
         "ERROR: JPEG files cannot exceed 65,500 pixels in width or height."},
        // Every failed save ends alike, whichever writer it was.
        {{"--output", folder_.file("missing/out.bmp"), a}, 1, "missing/out.bmp"},
        {{"--output", folder_.file("missing/out.png"), a}, 1, "missing/out.png"},
        {{"--max-megapixels", "1", "--output", folder_.file("small.png"), folder_.file("large.jpg"),
          a},
         1,
         "large.jpg\" declares 1200 x 1000 pixels, more than the largest picture allowed (1 "
         "megapixels).\nProcessing 2 / 2..."},
        {{"--max-megapixels", "0", "--output", folder_.file("x.png"), a}, 2, "--max-megapixels"},
        // A value is shown as a name is, its bidirectional controls escaped.
        {{"--layout", QStringLiteral("grid\u202e"), "--output", folder_.file("x.png"), a},
         2,
         "Unknown layout \"grid\\u202e\"."},
        {{QStringLiteral("--gap\u2067"), "1", "--output", folder_.file("x.png"), a},
         2,
         "Unknown option --gap\\u2067."},
        {{"--output", folder_.file("x.png")}, 2, "Usage: plexmont-combine"},
        {{"--help"}, 0, "Usage: plexmont-combine"},
        {{"--version"}, 0, "plexmont-combine 2.1.0.0"},
    };
    for (const auto& c : cases) {
        const Finished finished = runCombine(c.arguments);
        EXPECT_EQ(finished.status, c.status) << finished.output.toStdString();
        // The expected text is a fragment. For the oversized picture it runs on into "Processing 2
        // / 2...", which shows that the job went on to the next picture after leaving that one
        // out.
        EXPECT_TRUE(finished.output.contains(c.says)) << finished.output.toStdString();
    }
}

// JPEG, PNG and BMP pictures are read, and PNG and WebP results written, by the program itself:
// a copy of it without the converter beside it still joins them, and says "File not found!" only
// for a picture that needs the converter.
TEST_F(CombineProgram, CommonPicturesNeedNoConverter) {
    TempFolder alone;
    const QString program = alone.file("plexmont-combine");
    // QFile::copy keeps the permissions, so the copy can be executed.
    ASSERT_TRUE(QFile::copy(test::buildFolder() + "/plexmont-combine", program));
    QImage clear(6, 5, QImage::Format_ARGB32);
    clear.fill(QColor(200, 40, 40, 100));
    ASSERT_TRUE(clear.save(folder_.file("clear.png")));
    const QStringList pictures{picture("photo.jpg", 8, 3), folder_.file("clear.png"),
                               picture("plain.bmp", 4, 4)};
    for (const char* name : {"joined.png", "joined.webp"}) {
        SCOPED_TRACE(name);
        const QString output = folder_.file(name);
        const Finished run = runCombine(
            QStringList{"--background", "transparent", "--output", output} + pictures, program);
        EXPECT_EQ(run.status, 0) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("File not found!")) << run.output.toStdString();
        const QImage joined(output);
        // Stacked in the default vertical layout, the pictures are as wide as the widest, 8, and 3
        // + 5 + 4 = 12 high.
        EXPECT_EQ(joined.size(), QSize(8, 12));
        EXPECT_TRUE(joined.hasAlphaChannel());
    }
    // A PPM picture is the one here that needs the converter. It is left out with status 1, and
    // the result keeps the 8 x 12 of the other three, with no room reserved for it.
    QImage other(3, 3, QImage::Format_RGB32);
    other.fill(Qt::yellow);
    ASSERT_TRUE(other.save(folder_.file("other.ppm")));
    const Finished run = runCombine(QStringList{"--output", folder_.file("with other.png")} +
                                        pictures + QStringList{folder_.file("other.ppm")},
                                    program);
    EXPECT_EQ(run.status, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("File not found!")) << run.output.toStdString();
    EXPECT_EQ(QImage(folder_.file("with other.png")).size(), QSize(8, 12));
}

// Names that cannot be opened are told in the program's words, each name quoted with its line
// breaks and bidirectional controls escaped, and never with the converter's arguments or the
// name of a temporary file.
TEST_F(CombineProgram, PicturesThatCannotBeOpenedSayWhy) {
    const QString good = picture("good.png", 4, 3);
    const QString missing = folder_.file("miss\ning.png");
    const QString backwards = folder_.file(QStringLiteral("a\u202egnp.exe"));
    const QString dangling = folder_.file("dangling.png");
    const QString loop = folder_.file("loop.png");
    // QFile::link takes the target first and the link's name second. A symbolic link may be made
    // before its target exists, which allows both the dangling link and the two links that lead to
    // each other.
    ASSERT_TRUE(QFile::link(folder_.file("nowhere.png"), dangling));
    ASSERT_TRUE(QFile::link(folder_.file("loop back.png"), loop));
    ASSERT_TRUE(QFile::link(loop, folder_.file("loop back.png")));
    const QString damaged = folder_.file("bad\nname\u2066.png");
    QFile notPicture(damaged);
    ASSERT_TRUE(notPicture.open(QIODevice::WriteOnly));
    notPicture.write("no picture at all");
    notPicture.close();
    const struct {
        QString path;
        QString says;
    } cases[] = {
        {missing, "\"" + folder_.file("miss\\ning.png\" cannot be read: it does not exist.\n")},
        {backwards, "\"" + folder_.file("a\\u202egnp.exe\" cannot be read: it does not exist.\n")},
        {dangling,
         "\"" + folder_.file("dangling.png\" cannot be read: it is a link that leads to no "
                             "file.\n")},
        {loop, "\"" + folder_.file("loop.png\" cannot be read: it is a loop of links.\n")},
        // The converter's own words, with the name's characters as quoted() shows them.
        {damaged, folder_.file("bad\\nname\\u2066.png' ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Finished run = runCombine({"--output", folder_.file("out.png"), good, c.path});
        EXPECT_EQ(run.status, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(c.says)) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("-auto-orient")) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("convert-")) << run.output.toStdString();
        // Finding the escaped name is not enough: the raw control character must not appear
        // anywhere else in the output either.
        EXPECT_FALSE(run.output.contains(QChar(0x202e))) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains(QChar(0x2066))) << run.output.toStdString();
        EXPECT_EQ(QImage(folder_.file("out.png")).size(), QSize(4, 3)) << "the good one joined";
    }
}

} // namespace
} // namespace plexmont
