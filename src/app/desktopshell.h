#pragma once

#include "platform/shellopener.h"

namespace plexmont {

// The desktop's own programs: QDesktopServices for opening, the freedesktop.org file manager
// interface on the session bus for showing a file.
class DesktopShell : public ShellOpener {
public:
    void openFile(const QString& path) override;
    // Asks the file manager to highlight the file; when none answers in time (no session bus, no
    // file manager registered), opens the file's folder instead.
    void showInFileManager(const QString& path) override;
    void openUrl(const QUrl& url) override;
};

} // namespace plexmont
