#pragma once

#include "platform/windowservices.h"

#include <QString>
#include <cstdio>

namespace plexmont {

// The command-line program's window services: progress and messages go to standard error, the
// save "dialog" answers with the file named on the command line, and nothing is asked.
class ConsoleWindow : public WindowServices {
public:
    ConsoleWindow(QString outputPath, std::FILE* stream = stderr);

    void setProgressText(const QString& text) override;
    void setCursor(CursorShape) override {}
    void processEvents() override {}
    void beep() override {}
    void showMessage(const QString& text, const QString& title, MessageIcon icon) override;
    std::optional<QString> askSavePath() override { return outputPath_; }
    std::optional<std::uint32_t> askColor(std::uint32_t) override { return std::nullopt; }

private:
    QString outputPath_;
    std::FILE* stream_;
};

} // namespace plexmont
