// A failure that ends a job is said by both hosts in the same words: the window in one box titled
// with the program's name, plexmont-combine in one line after its name with exit status 3. What
// no step of the job worded is said as a failure too, never as a success.
#include "app/combine/consolewindow.h"
#include "app/window/mainwindow.h"
#include "app/window/windowhost.h"
#include "app/window/workprogress.h"
#include "compose/job/combinejob.h"
#include "programrun.h"
#include "recordingshell.h"
#include "recordingwindow.h"
#include "testpaths.h"
#include "testpictures.h"
#include "windowparts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

namespace plexmont {
namespace {

using test::TempFolder;

using test::Finished;
using test::runCombine;

// Joins too large to be made are refused before any picture is loaded, whichever part of the job
// finds it.
TEST(JobFailure, IsSaidInTheSameWordsByTheWindowAndByPlexmontCombine) {
    const struct {
        const char* name;
        const char* layout;
        int perRow;
        int gap;
        int pictures;
        QString sentence;
    } cases[] = {
        {"more than the largest joined picture", "grid", 2, 400'000, 4,
         "The joined picture would have 400002 x 400020 pixels, more than the largest joined "
         "picture allowed (100000 megapixels)."},
        {"wider than any bitmap", "horizontal", 5, 999'999'999, 4,
         "A picture of 3000000001 x 10 pixels cannot be made."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        QStringList pictures;
        for (int i = 0; i < c.pictures; ++i) {
            pictures << test::solidPicture(folder.file(QStringLiteral("%1.png").arg(i)), 1, 10);
        }
        const QString output = folder.file("joined.png");

        const Finished run =
            runCombine(QStringList{"--layout", c.layout, "--per-row", QString::number(c.perRow),
                                   "--gap", QString::number(c.gap), "--output", output} +
                       pictures);
        EXPECT_EQ(run.status, 3) << run.output.toStdString();
        EXPECT_TRUE(run.output.endsWith("plexmont-combine: " + c.sentence + "\n"))
            << run.output.toStdString();

        test::RecordingPrompts prompts;
        test::RecordingShell shell;
        MainWindow window(test::windowParts(prompts, shell));
        for (const QString& picture : pictures) {
            window.addEntry(picture);
        }
        window.findChild<QRadioButton*>(QString::fromLatin1(c.layout) + "Button")->click();
        window.findChild<QSpinBox*>("perRowBox")->setValue(c.perRow);
        window.findChild<QSpinBox*>("spaceBox")->setValue(c.gap);
        prompts.saveAnswers.push_back(output);
        window.findChild<QToolButton*>("combineButton")->click();
        ASSERT_EQ(prompts.messages.size(), 1u) << prompts.events.join(", ").toStdString();
        EXPECT_EQ(prompts.messages[0].text.toStdString(), c.sentence.toStdString());
        EXPECT_EQ(prompts.messages[0].title, QCoreApplication::applicationName());
        EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(folder.entries().filter("joined").size(), 0) << "no output";
    }
}

// Inputs whose reading fails in a way no step of the job words, as a fault of the host's would.
class FailingInputs : public FixedCombineInputs {
public:
    std::optional<QString> entryPath(int) const override {
        fail();
        return std::nullopt;
    }
    std::function<void()> fail;
};

// Whatever ends a job without a sentence of its own is still a failure: said as one, with the
// exception's words, and never followed by the report of a saved picture.
TEST(JobFailure, AnExceptionNobodyWordedIsStillSaidAsAFailure) {
    const struct {
        const char* name;
        std::function<void()> fail;
        QString sentence;
    } cases[] = {
        {"a fault", [] { throw std::logic_error("entry 0 is gone"); },
         "The pictures could not be combined: an unexpected error occurred (entry 0 is gone)."},
        {"no memory", [] { throw std::bad_alloc(); },
         "There is not enough memory to join the pictures."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder data;
        TempFolder out;
        FailingInputs inputs;
        inputs.entries = {out.file("a.png")};
        inputs.folder = data.path();
        inputs.fail = c.fail;
        ConverterLog log;

        char* said = nullptr;
        std::size_t saidSize = 0;
        std::FILE* stream = ::open_memstream(&said, &saidSize);
        ASSERT_NE(stream, nullptr);
        ExitStatus status = Done;
        {
            ConsoleWindow console(out.file("joined.png"), stream);
            CombineJob job(inputs, console, ConverterLocation::besideProgram(test::buildFolder()),
                           log);
            job.setSuccessShown(false);
            status = console.run(job);
        }
        std::fclose(stream);
        const QString text = QString::fromLocal8Bit(said, static_cast<qsizetype>(saidSize));
        std::free(said);
        EXPECT_EQ(status, JobFailed);
        EXPECT_EQ(text.toStdString(), ("plexmont-combine: " + c.sentence + "\n").toStdString());

        test::RecordingPrompts prompts;
        prompts.saveAnswers.push_back(out.file("joined.png"));
        QLabel progressText;
        WorkProgress progress;
        WindowHost host(progressText, progress, prompts);
        CombineJob job(inputs, host, ConverterLocation::besideProgram(test::buildFolder()), log);
        host.run(job);
        ASSERT_EQ(prompts.messages.size(), 1u) << prompts.events.join(", ").toStdString();
        EXPECT_EQ(prompts.messages[0].text.toStdString(), c.sentence.toStdString());
        EXPECT_EQ(prompts.messages[0].title, QCoreApplication::applicationName());
        EXPECT_EQ(prompts.messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(out.entries(), QStringList());
    }
}

} // namespace
} // namespace plexmont
