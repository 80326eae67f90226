#include "app/combine/commandline.h"
#include "app/combine/consolewindow.h"
#include "compose/converter/picturecheck.h"
#include "compose/job/combinejob.h"
#include "platform/bandmemory.h"
#include "platform/datafolder.h"
#include "platform/runfolder.h"
#include "platform/stopsignals.h"
#include "services/versioninfo/exeversiondata.h"

#include <QCoreApplication>
#include <cstdio>
#include <system_error>

using namespace plexmont;

namespace {

void print(std::FILE* stream, const QString& text) {
    // What went to the buffered standard output comes first, also where both are one file.
    std::fflush(stdout);
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char** argv) {
    setUpJoinMemory();
    // Before any thread starts, so that every thread leaves SIGINT and SIGTERM to the watcher.
    endOnStopSignals("plexmont-combine");
    QCoreApplication application(argc, argv);
    if (const std::optional<QString> name = unreadableArgument(argc, argv)) {
        print(stderr, QStringLiteral("plexmont-combine: the name \"") + *name +
                          QStringLiteral("\" is not valid text in this system's encoding, so it "
                                         "cannot be used as it is; rename the file.\n"));
        return WrongArguments;
    }
    CombineCommandLine command = parseCombineCommandLine(application.arguments().mid(1));
    switch (command.action) {
    case CombineCommandLine::Action::Help:
        print(stdout, combineUsageText());
        return Done;
    case CombineCommandLine::Action::Version:
        try {
            const ExeVersionData version =
                readExeVersionData(QCoreApplication::applicationFilePath());
            print(stdout, versionText(QStringLiteral("plexmont-combine"), version));
        } catch (const std::system_error& error) {
            print(stderr, QStringLiteral("plexmont-combine: no version information: ") +
                              QString::fromLocal8Bit(error.what()) + QStringLiteral("\n"));
            return JobFailed;
        }
        return Done;
    case CombineCommandLine::Action::UsageError:
        print(stderr, QStringLiteral("plexmont-combine: ") + command.error +
                          QStringLiteral("\n\n") + combineUsageText());
        return WrongArguments;
    case CombineCommandLine::Action::Combine:
        break;
    }

    // Each run keeps its temporary files in a folder of its own, so that runs side by side in a
    // script never share a converted copy's name; folders left by killed runs go at the start.
    const QString programFolder = QCoreApplication::applicationDirPath();
    RunFolder work(chooseDataFolder(programFolder), QStringLiteral("combine-"));
    if (!work.isValid()) {
        print(stderr, QStringLiteral("plexmont-combine: cannot make a folder for temporary "
                                     "files: ") +
                          work.errorString() + QStringLiteral("\n"));
        return JobFailed;
    }
    command.inputs.folder = work.path();

    if (command.largestPicture > 0) {
        setLargestPicture(command.largestPicture);
    }
    ConsoleWindow window(command.output);
    ConverterLog log;
    CombineJob job(command.inputs, window, ConverterLocation::besideProgram(programFolder), log);
    job.setConverterWorkers(command.jobs > 0 ? command.jobs
                                             : CombineJob::defaultConverterWorkers());
    // The run's last line says how it ended, and the exit status agrees with it.
    job.setSuccessShown(false);
    return window.run(job);
}
