#pragma once

#include "app/desktopopener.h"
#include "platform/shellopener.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

namespace plexmont {

class Prompts;

// The desktop's own programs: its opener, xdg-open, for files and addresses, the freedesktop.org
// file manager interface on the session bus for showing a file. What the desktop cannot open is
// told in a message box.
class DesktopShell : public ShellOpener {
public:
    explicit DesktopShell(Prompts& prompts);

    void openFile(const QString& path) override;
    // Asks the file manager to highlight the file; when none answers in time (no session bus, no
    // file manager registered), opens the file's folder instead.
    void showInFileManager(const QString& path) override;
    void openUrl(const QUrl& url) override;

private:
    void tell(const QString& message);
    void tellUntold();

    Prompts& prompts_;
    QStringList untold_; // failures not yet in a box: gathered, or come while one was open
    bool telling_ = false;
    QTimer gathering_;
    DesktopOpener opener_;
    QObject answers_; // the file manager's answers come to this shell only while it lives
};

} // namespace plexmont
