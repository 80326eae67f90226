// plexmont-combine as a script sees it when a save or a picture fails: the exit status and the
// report say so, and whatever had the output's name is left as it was.
#include "filebytes.h"
#include "programrun.h"
#include "testpaths.h"
#include "testpictures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace plexmont {
namespace {

using test::TempFolder;

using test::Finished;

// Runs plexmont-combine; with a file-size limit in KiB, every file it or its converter writes is
// cut there, as on a full disk (the signal is ignored, so writes fail with an error instead).
Finished runCombine(const QStringList& arguments, int fileSizeLimitKiB = 0) {
    if (fileSizeLimitKiB <= 0) {
        return test::runCombine(arguments);
    }
    return test::runProgram(
        "/bin/bash",
        QStringList{
            "-c",
            QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(fileSizeLimitKiB),
            test::buildFolder() + "/plexmont-combine"} +
            arguments);
}

class CombineSave : public testing::Test {
protected:
    // Noise does not compress, so the size of each file written is known in advance.
    QString noise(const QString& name, int width, int height, bool alpha) {
        QImage image(width, height, QImage::Format_ARGB32);
        QRandomGenerator random(static_cast<quint32>(qHash(name)));
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                line[x] = random.generate() | (alpha ? 0u : 0xFF000000u);
            }
        }
        EXPECT_TRUE(image.save(pictures_.file(name), "PNG"));
        return pictures_.file(name);
    }

    QString oldFile(const QString& name) {
        QFile file(output_.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's old picture");
        return output_.file(name);
    }

    TempFolder pictures_;
    TempFolder output_;
};

// Every format, on a full disk, and with a folder where the output should go: an error naming the
// output, then "Completed with some errors!" and exit status 1, whichever writer failed. Never
// "Process completed!", the old file byte for byte as it was, and no new or partial file beside
// it.
TEST_F(CombineSave, AFailedSaveIsReportedAndKeepsTheOldFile) {
    QStringList small;
    for (int i = 0; i < 20; ++i) {
        small << noise(QStringLiteral("small %1.png").arg(i), 100, 100, false);
    }
    // 100 x 2000 with alpha: its BMP (800,138 bytes) fits under 782 KiB, its PNG does not.
    const QStringList tall{noise("tall.png", 100, 2000, true)};
    const QStringList tiny{noise("tiny.png", 10, 10, false)};
    const struct {
        const char* name;
        const char* extension;
        QStringList inputs;
        QStringList options;
        int limitKiB;
    } cases[] = {
        // Each converted input (30 KB) fits under 64 KiB; the joined 100 x 2000 picture does not.
        {"full disk", "jpg", small, {}, 64},
        {"full disk", "gif", small, {}, 64},
        {"full disk", "tif", small, {}, 64},
        {"full disk", "bmp", small, {}, 64},
        {"full disk", "png", tall, {"--background", "transparent"}, 782},
        // WebP cannot be wider than 16,383 pixels: the converter fails.
        {"converter fails", "webp", tiny + tiny, {"--layout", "horizontal", "--gap", "17000"}, 0},
    };
    for (const auto& c : cases) {
        const QString extension = c.extension;
        SCOPED_TRACE(std::string(c.name) + " ." + c.extension);
        const QString target = oldFile("result." + extension);
        const Finished run =
            runCombine(c.options + QStringList{"--output", target} + c.inputs, c.limitKiB);
        EXPECT_EQ(run.status, 1) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("Process completed!")) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("ERROR: ")) << run.output.toStdString();
        EXPECT_TRUE(run.output.endsWith("Failed!: Completed with some errors!\n"))
            << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("/.result")) << "no temporary name in the messages";
        EXPECT_EQ(test::fileBytes(target), "the user's old picture");
        EXPECT_EQ(output_.entries(), QStringList{"result." + extension});
        QFile::remove(target);
    }
}

// An output in a folder that does not exist: GIF, TIFF and BMP end word for word as JPEG does,
// but for the name, with exit status 1.
TEST_F(CombineSave, EveryFormatsFailedSaveEndsInTheSameWords) {
    const QString picture = noise("a.png", 8, 8, false);
    QString jpegOutput;
    for (const QString extension : {"jpg", "gif", "tif", "bmp"}) {
        SCOPED_TRACE(extension.toStdString());
        const QString target = output_.file("no such folder/result." + extension);
        const Finished run = runCombine({"--output", target, picture, picture});
        EXPECT_EQ(run.status, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("ERROR: ")) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(target)) << run.output.toStdString();
        EXPECT_TRUE(run.output.endsWith("Failed!: Completed with some errors!\n"))
            << run.output.toStdString();
        QString output = run.output;
        output.replace("result." + extension, "result.jpg");
        if (extension == "jpg") {
            jpegOutput = output;
        } else {
            EXPECT_EQ(output, jpegOutput);
        }
    }
}

TEST_F(CombineSave, AFolderIsNoOutputFile) {
    const QString picture = noise("a.png", 8, 8, false);
    for (const QString extension : {"png", "webp", "jpg", "gif", "tif", "bmp"}) {
        const QString folder = output_.file("isdir." + extension);
        ASSERT_TRUE(QDir().mkdir(folder));
        const Finished run = runCombine({"--output", folder, picture});
        EXPECT_EQ(run.status, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(folder + "\": it is a folder."))
            << run.output.toStdString();
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                  QStringList());
        EXPECT_EQ(output_.entries(), QStringList{"isdir." + extension});
        QDir().rmdir(folder);
    }
}

// A link is written through to the file it leads to, in every format; a pipe or a device at the
// output's name is never touched.
TEST_F(CombineSave, LinksAreWrittenThroughAndSpecialFilesAreLeftAlone) {
    const QString picture = noise("a.png", 12, 7, false);
    ASSERT_TRUE(QDir().mkdir(output_.file("real")));
    for (const QString extension : {"png", "webp", "jpg", "gif", "tif", "bmp"}) {
        const QString target = oldFile("real/picture." + extension);
        const QString link = output_.file("link." + extension);
        ASSERT_TRUE(QFile::link("real/picture." + extension, link));
        const Finished run = runCombine({"--output", link, picture});
        EXPECT_EQ(run.status, 0) << run.output.toStdString();
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << extension.toStdString();
        EXPECT_EQ(QImage(target).size(), QSize(12, 7)) << extension.toStdString();
        EXPECT_EQ(QDir(output_.file("real")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"picture." + extension});
        QFile::remove(target);
    }

    const QString pipe = output_.file("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    Finished run = runCombine({"--output", pipe, picture});
    EXPECT_EQ(run.status, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("it is a named pipe, not a file.")) << run.output.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(pipe).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    if (::geteuid() == 0) {
        const QString device = output_.file("mynull.bmp");
        ASSERT_EQ(::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
        run = runCombine({"--output", device, test::testDataPath("missing.png")});
        EXPECT_EQ(run.status, 1) << "no picture could be read: " << run.output.toStdString();
        run = runCombine({"--output", device, picture});
        EXPECT_EQ(run.status, 1) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("it is a device, not a file.")) << run.output.toStdString();
        ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
}

// The new file keeps the output's extension, which tells the converter the format, also for a
// name that is nothing but an extension.
TEST_F(CombineSave, AHiddenNameKeepsItsFormat) {
    const QString picture = noise("a.png", 5, 3, false);
    for (const char* name : {".png", ".webp", "x.y.png"}) {
        const Finished run = runCombine({"--output", output_.file(name), picture});
        EXPECT_EQ(run.status, 0) << run.output.toStdString();
        QFile file(output_.file(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray start = file.read(16);
        EXPECT_TRUE(start.startsWith("\x89PNG") || start.mid(8, 4) == "WEBP") << name;
    }
}

// Pictures that cannot be read are left out with a message naming them, at their turn; when none
// can be read, the old file stays. Either way the exit status is 1.
TEST_F(CombineSave, UnreadablePicturesAreNamedAndTheExitStatusSaysSo) {
    const QString good = noise("good.png", 6, 4, false);
    const QString pipe = pictures_.file("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString bomb = pictures_.file("bomb.png");
    test::makeDeclaredHugePng(bomb, 50000, 50000);
    const QString damaged = pictures_.file("damaged.png");
    {
        QByteArray bytes = test::fileBytes(good);
        bytes.truncate(bytes.size() / 2);
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    Finished run = runCombine(
        {"--jobs", "2", "--output", output_.file("joined.bmp"), good, pipe, bomb, damaged, good});
    EXPECT_EQ(run.status, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("Processing 2 / 5...\nERROR: \"" + pipe +
                                    "\" cannot be read as a picture: it is a named pipe"))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("Processing 3 / 5...\nERROR: \"" + bomb +
                                    "\" declares 50000 x 50000 pixels, more than its "))
        << run.output.toStdString();
    // A damaged picture is joined as far as it goes, and the user is told so at its turn.
    EXPECT_TRUE(run.output.contains("Processing 4 / 5...\nWarning: \"" + damaged +
                                    "\" is damaged: the picture's data ends early; the missing "
                                    "part is grey.\n"))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.endsWith("\nCompleted: 2 of 5 pictures left out, 1 damaged.\n"))
        << run.output.toStdString();
    EXPECT_EQ(QImage(output_.file("joined.bmp")).size(), QSize(6, 12));

    const QString old = oldFile("old.png");
    run = runCombine({"--output", old, pictures_.file("missing.png"), pipe});
    EXPECT_EQ(run.status, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("Failed!: Completed with some errors!"));
    EXPECT_EQ(test::fileBytes(old), "the user's old picture");
}

// Pictures past what the job keeps in memory wait as files in the folder for temporary files;
// when that folder's disk is full the job ends at once, saying so, and the old file stays.
TEST_F(CombineSave, PicturesThatCannotBeSetAsideEndTheJob) {
    // 2400 x 2400 with alpha: 23 MB each in memory, the third past the 64 MB kept there.
    const QString first = noise("big 1.png", 2400, 2400, true);
    QStringList pictures{first};
    for (int i = 2; i <= 3; ++i) {
        pictures << pictures_.file(QStringLiteral("big %1.png").arg(i));
        ASSERT_TRUE(QFile::copy(first, pictures.last()));
    }
    const QString old = oldFile("joined.png");
    const Finished run = runCombine(QStringList{"--output", old} + pictures, 4096);
    EXPECT_EQ(run.status, 3) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("The pictures cannot be set aside in the folder for temporary "
                                    "files \""))
        << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("File Location")) << run.output.toStdString();
    EXPECT_EQ(test::fileBytes(old), "the user's old picture");
    EXPECT_EQ(output_.entries(), QStringList{"joined.png"});
}

// A name whose bytes are not text in the locale's encoding would reach the program changed: it is
// refused, and nothing is written under another name.
TEST_F(CombineSave, ANameThatIsNotValidTextIsRefused) {
    const QString good = noise("good.png", 6, 4, false);
    const QByteArray odd = QFile::encodeName(output_.path()) + "caf\xE9.png";
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // QProcess takes text; the raw bytes reach the program through a shell variable.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    process.setProcessEnvironment(environment);
    const QString script = QStringLiteral("exec \"$0\" --output \"$(printf '%s/caf\\351.png' "
                                          "\"$1\")\" \"$2\"");
    process.start("/bin/bash", {"-c", script, test::buildFolder() + "/plexmont-combine",
                                output_.path().chopped(1), good});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(process.readAll());
    EXPECT_EQ(process.exitCode(), 2) << said.toStdString();
    EXPECT_TRUE(said.contains("caf\\xe9.png\" is not valid text")) << said.toStdString();
    EXPECT_EQ(output_.entries(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(odd)));
}

} // namespace
} // namespace plexmont
