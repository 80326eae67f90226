#pragma once

#include "platform/windowservices.h"

#include <QString>
#include <cstdio>

namespace plexmont {

class CombineJob;

// How plexmont-combine ends.
enum ExitStatus { Done = 0, CompletedWithErrors = 1, WrongArguments = 2, JobFailed = 3 };

// The command-line program's window services: progress and messages go to standard error, the
// save "dialog" answers with the file named on the command line, and nothing is asked. On a
// terminal the progress is one line, rewritten in place with how far the job has come; elsewhere
// (a pipe, a log file) each progress text is a line of its own.
class ConsoleWindow : public WindowServices, public Prompts {
public:
    ConsoleWindow(QString outputPath, std::FILE* stream = stderr);

    // Runs the job, whose last line says how it ended, and gives the exit status that agrees with
    // it. A failure that ended the job is one line after the program's name: a JobError's
    // sentence, or the words of a failure nobody worded; a stop ends it without a word.
    ExitStatus run(CombineJob& job);

    void setProgressText(const QString& text) override;
    void setProgressValue(std::int64_t done, std::int64_t total) override;
    void setCursor(CursorShape) override {}
    void processEvents() override {}
    Prompts& prompts() override { return *this; }

    void beep() override {}
    void showMessage(const QString& text, const QString& title, MessageIcon icon) override;
    std::optional<QString> askSavePath() override { return outputPath_; }
    std::optional<std::uint32_t> askColor(std::uint32_t) override { return std::nullopt; }
    QStringList askPictureFiles() override { return {}; }
    QStringList askFolders(const QString&) override { return {}; }
    // Nobody is there to answer: the console never asks, and nothing big is done on its behalf.
    bool askYesNo(const QString&, const QString&) override { return false; }

private:
    void print(const QString& text);
    void drawProgressLine();
    void endProgressLine();

    QString outputPath_;
    std::FILE* stream_;
    bool terminal_;
    QString progressText_;
    int percent_ = -1; // none known
    bool lineOpen_ = false;
};

} // namespace plexmont
