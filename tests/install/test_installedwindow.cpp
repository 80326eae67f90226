#include "installedprogram.h"
#include "testpaths.h"

#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <dirent.h>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::CommandResult;
using test::InstalledProgram;
using test::runCommand;
using test::TempFolder;

// The names of a folder's files in the order the system lists them, which is the order in
// which "Add Folder" adds them.
QStringList listedOrder(const QString& folder) {
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != "." && name != "..") {
            names << name;
        }
    }
    ::closedir(dir);
    return names;
}

// Start the installed program under Xvfb, add a folder of pictures, choose a grid of 3 per row
// with a space of 10 on White, combine to a PNG through the save dialog, and quit: the result
// has the size and the pixels that the layout gives.
TEST(InstalledWindow, CombinesAFolderInAGridOfThreeOnWhite) {
    InstalledProgram& program = InstalledProgram::instance();
    ASSERT_TRUE(program.installed()) << program.installLog().toStdString();

    TempFolder pictures;
    TempFolder output;
    TempFolder home;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::magenta, Qt::cyan};
    for (int i = 0; i < 5; ++i) {
        QImage image(30 + 7 * i, 40 - 5 * i, QImage::Format_RGB32);
        image.fill(colours[i]);
        ASSERT_TRUE(image.save(pictures.file(QStringLiteral("picture %1.png").arg(i)), "PNG"));
    }
    QList<QSize> sizes;
    QList<QColor> order;
    for (const QString& name : listedOrder(pictures.path())) {
        const QImage image(pictures.file(name));
        sizes << image.size();
        order << image.pixelColor(0, 0);
    }
    ASSERT_EQ(sizes.size(), 5);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.file("config"));
    environment.insert("XDG_DATA_HOME", home.file("data"));
    const QString result = output.file("joined result.png");
    const CommandResult run = runCommand({"xvfb-run", "--auto-servernum",
                                          "--server-args=-screen 0 1280x1024x24 -nolisten tcp",
                                          QStringLiteral(PLEXMONT_DRIVER), program.bin("plexmont"),
                                          pictures.path().chopped(1), result},
                                         environment, 240000);
    ASSERT_EQ(run.status, 0) << run.output.toStdString();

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
    const auto near = [&](QPoint at, QColor colour) {
        const QColor got = joined.pixelColor(at);
        EXPECT_LE(std::abs(got.red() - colour.red()) + std::abs(got.green() - colour.green()) +
                      std::abs(got.blue() - colour.blue()),
                  6)
            << at.x() << ", " << at.y() << ": " << got.name().toStdString() << " instead of "
            << colour.name().toStdString();
    };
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

} // namespace
} // namespace plexmont
