#include "installedprogram.h"
#include "sessionbus.h"
#include "testpaths.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::CommandResult;
using test::filesUnder;
using test::InstalledProgram;
using test::runCommand;
using test::TempFolder;

// Runs the installed program under Xvfb through the driver script, with a home and a session
// bus of its own, as a user who cannot write the program folder.
CommandResult driveInstalledWindow(const QStringList& scenario, const QStringList& program,
                                   const TempFolder& home) {
    const test::SessionBus bus(home.file("bus"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.file("config"));
    environment.insert("XDG_CACHE_HOME", home.file("cache"));
    environment.insert("XDG_DATA_HOME", home.file("data"));
    // -ac: the other user may use the display without the Xauthority file of xvfb-run.
    // -noreset: the server would start afresh each time its last client (an xdotool of the
    // driver) leaves, and refuse the program if it connected meanwhile.
    QStringList command{"xvfb-run", "--auto-servernum",
                        "--server-args=-screen 0 1280x1024x24 -nolisten tcp -ac -noreset",
                        QStringLiteral(PLEXMONT_DRIVER)};
    command << scenario << InstalledProgram::instance().asUserWithoutWriteAccess(program);
    return runCommand(command, environment, 240000);
}

void expectNear(const QImage& image, QPoint at, QColor color) {
    const QColor got = image.pixelColor(at);
    EXPECT_LE(std::abs(got.red() - color.red()) + std::abs(got.green() - color.green()) +
                  std::abs(got.blue() - color.blue()),
              6)
        << at.x() << ", " << at.y() << ": " << got.name().toStdString() << " instead of "
        << color.name().toStdString();
}

class InstalledWindow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program_.installed()) << program_.installLog().toStdString();
        InstalledProgram::openTo(pictures_.path(), false);
        InstalledProgram::openTo(output_.path(), true);
        InstalledProgram::openTo(home_.path(), true);
        installedFiles_ = filesUnder(program_.programFolder());
    }

    // The program kept its temporary files in the user's data folder and removed them.
    void expectProgramFolderUntouched() {
        EXPECT_EQ(filesUnder(program_.programFolder()), installedFiles_);
        EXPECT_TRUE(QFileInfo(home_.file("data/TARNWICK/Plexmont")).isDir());
        EXPECT_EQ(filesUnder(home_.file("data/TARNWICK/Plexmont")), QStringList());
    }

    InstalledProgram& program_ = InstalledProgram::instance();
    TempFolder pictures_;
    TempFolder output_;
    TempFolder home_;
    QStringList installedFiles_;
};

// Start the installed program under Xvfb, add a folder of pictures, choose a grid of 3 per row
// with a space of 10 on White, combine to a PNG through the save dialog, and quit: the result
// has the size and the pixels that the layout gives.
TEST_F(InstalledWindow, CombinesAFolderInAGridOfThreeOnWhite) {
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::magenta, Qt::cyan};
    for (int i = 0; i < 5; ++i) {
        QImage image(30 + 7 * i, 40 - 5 * i, QImage::Format_RGB32);
        image.fill(colors[i]);
        ASSERT_TRUE(image.save(pictures_.file(QStringLiteral("picture %1.png").arg(i)), "PNG"));
    }
    QList<QSize> sizes;
    QList<QColor> order;
    // "Add Folder" takes them in name order, "picture 0.png" first.
    for (int i = 0; i < 5; ++i) {
        const QImage image(pictures_.file(QStringLiteral("picture %1.png").arg(i)));
        sizes << image.size();
        order << image.pixelColor(0, 0);
    }
    ASSERT_EQ(sizes.size(), 5);

    const QString result = output_.file("joined result.png");
    const CommandResult run = driveInstalledWindow({"grid", result, pictures_.path().chopped(1)},
                                                   {program_.bin("plexmont")}, home_);
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    expectProgramFolderUntouched();

    // Rows of 3 and 2 pictures, each row as wide as its pictures and the spaces between them
    // and as high as its highest picture; rows stacked with 10 between them, each centred.
    const int gap = 10;
    const auto rowSize = [&](int from, int to) {
        QSize size(gap * (to - from - 1), 0);
        for (int i = from; i < to; ++i) {
            size.rwidth() += sizes[i].width();
            size.setHeight(std::max(size.height(), sizes[i].height()));
        }
        return size;
    };
    const QSize rows[] = {rowSize(0, 3), rowSize(3, 5)};
    const QSize expected(std::max(rows[0].width(), rows[1].width()),
                         rows[0].height() + gap + rows[1].height());
    const QImage joined(result);
    ASSERT_EQ(joined.size(), expected);

    const QColor white(254, 254, 254);
    const auto near = [&](QPoint at, QColor color) { expectNear(joined, at, color); };
    int top = 0;
    for (int row = 0; row < 2; ++row) {
        const int first = row * 3;
        const int last = row == 0 ? 3 : 5;
        int x = (expected.width() - rows[row].width()) / 2;
        for (int i = first; i < last; ++i) {
            const QSize size = sizes[i];
            const int y = top + (rows[row].height() - size.height()) / 2;
            near({x + size.width() / 2, y + size.height() / 2}, order[i]);
            if (i + 1 < last) {
                near({x + size.width() + gap / 2, top + rows[row].height() / 2}, white);
            }
            x += size.width() + gap;
        }
        top += rows[row].height() + gap;
    }
    near({expected.width() / 2, rows[0].height() + gap / 2}, white); // between the rows
}

// Files named on the command line, as the desktop entry passes them, are taken like a drop: a
// missing one is reported and the others are joined.
TEST_F(InstalledWindow, OpensTheFilesItIsStartedWith) {
    QImage red(30, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(pictures_.file("red one.png")));
    QImage green(20, 40, QImage::Format_RGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(pictures_.file("grün.jpg"), nullptr, 100));

    const QString result = output_.file("opened.png");
    const CommandResult run =
        driveInstalledWindow({"open", result},
                             {program_.bin("plexmont"), pictures_.file("red one.png"),
                              pictures_.file("missing.png"), pictures_.file("grün.jpg")},
                             home_);
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    expectProgramFolderUntouched();

    // Stacked top to bottom without a gap on Black, the window's first settings.
    const QImage joined(result);
    ASSERT_EQ(joined.size(), QSize(30, 60));
    expectNear(joined, {15, 10}, Qt::red);
    expectNear(joined, {15, 40}, Qt::green);
    expectNear(joined, {2, 40}, QColor(1, 1, 1));
}

} // namespace
} // namespace plexmont
