#include "programcopy.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

// Noise, so that a large picture makes a large file: past the size the loader converts in groups.
QString noisePicture(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(width * 31 + height));
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = random.generate() | 0xFF000000u;
        }
    }
    EXPECT_TRUE(image.save(path, nullptr, 95)) << path.toStdString();
    return path;
}

// plexmont-combine run under strace, its opens and the programs it starts logged to log.
void runTraced(const QString& log, const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The sanitizers' leak check cannot run under ptrace and would fail a clean run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (sanitizer.isEmpty() ? QString() : sanitizer + QLatin1Char(':')) +
                           QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(environment);
    process.start("strace", QStringList{"-f", "-s", "4096", "-e", "trace=openat,open,execve", "-o",
                                        log, program} +
                                arguments);
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
}

// How often each of paths was opened in strace's log of a run: by any of its processes, or with
// programOnly by the program's own threads, not by the converters it started.
std::vector<int> opensOf(const QString& log, const QStringList& paths, bool programOnly = false) {
    QFile file(log);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    const auto processOf = [](const QString& line) { return line.section(QLatin1Char(' '), 0, 0); };
    if (programOnly) {
        // The first execve starts the program; any later one starts a converter.
        QStringList converters;
        bool started = false;
        for (const QString& line : lines) {
            if (line.contains(QStringLiteral(" execve("))) {
                if (started) {
                    converters << processOf(line);
                }
                started = true;
            }
        }
        lines.removeIf([&](const QString& line) { return converters.contains(processOf(line)); });
    }
    std::vector<int> counts;
    for (const QString& path : paths) {
        const QRegularExpression open(
            QStringLiteral("\\bopen(at)?\\([^\"]*\"%1\"").arg(QRegularExpression::escape(path)));
        counts.push_back(static_cast<int>(lines.filter(open).size()));
    }
    return counts;
}

// A join reads each picture's header once, then its pixels: every input is opened twice at most,
// whether its pixels are loaded before the join or decoded by rows as the result is written, on
// one worker or on several.
TEST(FileOpens, EachInputIsOpenedAtMostTwiceInAJoin) {
    TempFolder folder;
    const test::ProgramCopy programs(folder.file("program/"));
    const QStringList jpegs{noisePicture(folder.file("small.jpg"), 300, 200),
                            noisePicture(folder.file("large.jpg"), 900, 700)};
    const QStringList pngs{noisePicture(folder.file("small.png"), 30, 20),
                           noisePicture(folder.file("large.png"), 400, 300)};
    ASSERT_GT(QFile(jpegs[1]).size(), 256 * 1024);
    ASSERT_GT(QFile(pngs[1]).size(), 256 * 1024);
    const struct {
        const char* output;
        const QStringList& inputs;
    } joins[] = {
        {"joined.jpg", jpegs}, {"joined.png", jpegs}, {"joined.png", pngs}, {"joined.jpg", pngs}};
    for (const auto& join : joins) {
        for (const char* jobs : {"1", "4"}) {
            SCOPED_TRACE(QStringLiteral("%1 of %2 on %3 workers")
                             .arg(join.output, join.inputs.first(), jobs)
                             .toStdString());
            const QString log = folder.file("opens.log");
            ASSERT_NO_FATAL_FAILURE(runTraced(
                log, programs.combine(),
                QStringList{"--jobs", jobs, "--output", folder.file(join.output)} + join.inputs));
            const std::vector<int> opens = opensOf(log, join.inputs);
            for (std::size_t k = 0; k < opens.size(); ++k) {
                EXPECT_GE(opens[k], 1) << "not seen in the log: " << join.inputs[k].toStdString();
                EXPECT_LE(opens[k], 2) << join.inputs[k].toStdString();
            }
            QFile::remove(log);
        }
    }
}

// A picture that only the converter reads is looked at by the program for its header alone: its
// file is not read whole to find that the program does not decode it.
TEST(FileOpens, APictureOnlyTheConverterReadsIsOpenedOnceByTheProgram) {
    TempFolder folder;
    const test::ProgramCopy programs(folder.file("program/"));
    const QStringList pictures{folder.file("gradient.gif"), folder.file("gradient.tif")};
    for (const QString& picture : pictures) {
        test::runConverter({"-size", "60x40", "gradient:red-blue", picture});
    }
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const QString log = folder.file("opens.log");
        ASSERT_NO_FATAL_FAILURE(runTraced(
            log, programs.combine(),
            QStringList{"--jobs", jobs, "--output", folder.file("joined.png")} + pictures));
        const std::vector<int> byProgram = opensOf(log, pictures, true);
        const std::vector<int> byAll = opensOf(log, pictures);
        for (std::size_t k = 0; k < byProgram.size(); ++k) {
            EXPECT_EQ(byProgram[k], 1) << pictures[k].toStdString();
            EXPECT_GT(byAll[k], byProgram[k]) << "no converter read " << pictures[k].toStdString();
        }
        QFile::remove(log);
    }
}

} // namespace
} // namespace plexmont
