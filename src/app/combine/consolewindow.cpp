/*
 * Runs a combine job for the command line and turns its outcome or exception into closing text and
 * an exit status. While the job runs, its progress calls come back to this object, which keeps the
 * current text and percentage and redraws one terminal line from them. When the stream is no
 * terminal, percentages are dropped and each nonempty text is printed as a line. Messages clear
 * the open progress line first.
 */
#include "app/combine/consolewindow.h"

#include "app/combine/commandline.h"
#include "compose/job/combinejob.h"
#include "compose/job/joberror.h"
#include "platform/filemessages.h"
#include "platform/stoprequest.h"
#include "platform/stopsignals.h"

#include <unistd.h>

namespace plexmont {

ConsoleWindow::ConsoleWindow(QString outputPath, std::FILE* stream)
    : outputPath_(std::move(outputPath)), stream_(stream),
      terminal_(::isatty(::fileno(stream)) == 1) {}

ExitStatus ConsoleWindow::run(CombineJob& job) {
    // The wait comes before the print, so that a run being stopped does not also report a failure.
    const auto failed = [this](const QString& sentence) {
        waitIfStopping();
        print(QStringLiteral("plexmont-combine: ") + sentence + QStringLiteral("\n"));
        return JobFailed;
    };
    try {
        const CombineOutcome outcome = job.run();
        waitIfStopping();
        if (outcome == CombineOutcome::Completed ||
            outcome == CombineOutcome::CompletedWithoutSomePictures) {
            print(QStringLiteral("File Location: ") + quoted(outputPath_) + QStringLiteral("\n") +
                  completionLine(job.tally()) + QStringLiteral("\n"));
        }
        // Any outcome other than Completed gives status 1, even one for which no closing lines
        // were printed.
        return outcome == CombineOutcome::Completed ? Done : CompletedWithErrors;
    } catch (const JobStopped&) {
        // Only a stop signal stops this program's job, and its watcher ends the process.
        waitIfStopping();
        return JobFailed;
    } catch (const JobError& error) {
        return failed(error.sentence());
    } catch (const std::exception& error) {
        return failed(unwordedFailure(error));
    }
}

void ConsoleWindow::print(const QString& text) {
    // What went to the buffered standard output comes first, also where both are one file.
    std::fflush(stdout);
    std::fputs(text.toLocal8Bit().constData(), stream_);
}

void ConsoleWindow::setProgressText(const QString& text) {
    if (!terminal_) {
        if (!text.isEmpty()) {
            std::fprintf(stream_, "%s\n", text.toLocal8Bit().constData());
        }
        return;
    }
    progressText_ = text;
    // Forgets the previous text's percentage, so that the new text is first drawn without one.
    percent_ = -1;
    if (text.isEmpty()) {
        endProgressLine();
    } else {
        drawProgressLine();
    }
}

void ConsoleWindow::setProgressValue(std::int64_t done, std::int64_t total) {
    if (!terminal_ || progressText_.isEmpty()) {
        return;
    }
    // Multiplies before the integer division, which rounds down: 1 of 3 gives 33. A total of zero
    // or less gives -1, which draws no percentage.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : -1;
    // Redraws only when the whole percentage changes, however often the job reports.
    if (percent != percent_) {
        percent_ = percent;
        drawProgressLine();
    }
}

void ConsoleWindow::drawProgressLine() {
    QString line = progressText_;
    if (percent_ >= 0) {
        line += QStringLiteral(" %1%").arg(percent_);
    }
    // Back to the line's start, the new text, and the rest of the old line erased.
    std::fprintf(stream_, "\r%s\x1b[K", line.toLocal8Bit().constData());
    std::fflush(stream_);
    lineOpen_ = true;
}

void ConsoleWindow::endProgressLine() {
    if (lineOpen_) {
        std::fputs("\r\x1b[K", stream_);
        std::fflush(stream_);
        lineOpen_ = false;
    }
}

void ConsoleWindow::showMessage(const QString& text, const QString& title, MessageIcon) {
    // The progress text is kept, so the next change of percentage draws the line again below the
    // message.
    endProgressLine();
    // Message texts break lines with carriage returns, which a terminal would not show.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stream_, "%s: %s\n", title.toLocal8Bit().constData(),
                 shown.toLocal8Bit().constData());
}

} // namespace plexmont
