#pragma once

#include "platform/windowservices.h"

#include <QString>
#include <cstdio>

namespace plexmont {

// The command-line program's window services: progress and messages go to standard error, the
// save "dialog" answers with the file named on the command line, and nothing is asked. On a
// terminal the progress is one line, rewritten in place with how far the job has come; elsewhere
// (a pipe, a log file) each progress text is a line of its own.
class ConsoleWindow : public WindowServices, public Prompts {
public:
    ConsoleWindow(QString outputPath, std::FILE* stream = stderr);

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
