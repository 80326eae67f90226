#include "app/combine/consolewindow.h"

namespace plexmont {

ConsoleWindow::ConsoleWindow(QString outputPath, std::FILE* stream)
    : outputPath_(std::move(outputPath)), stream_(stream) {}

void ConsoleWindow::setProgressText(const QString& text) {
    if (!text.isEmpty()) {
        std::fprintf(stream_, "%s\n", text.toLocal8Bit().constData());
    }
}

void ConsoleWindow::showMessage(const QString& text, const QString& title, MessageIcon) {
    // Message texts break lines with carriage returns, which a terminal would not show.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stream_, "%s: %s\n", title.toLocal8Bit().constData(),
                 shown.toLocal8Bit().constData());
}

} // namespace plexmont
