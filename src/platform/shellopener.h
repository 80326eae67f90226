#pragma once

#include <QString>
#include <QUrl>

namespace plexmont {

// What the program asks of the desktop: opening files and web pages with the user's programs and
// showing a file in the file manager. The calls return at once; a request the desktop cannot
// carry out (no program for the file's type, no opener installed) is told to the user later by
// the shell itself, since the answer comes once the desktop has tried.
class ShellOpener {
public:
    virtual ~ShellOpener() = default;

    // Opens the file with the user's default program for its type.
    virtual void openFile(const QString& path) = 0;
    // Opens the file's folder in the file manager with the file highlighted.
    virtual void showInFileManager(const QString& path) = 0;
    virtual void openUrl(const QUrl& url) = 0;
};

} // namespace plexmont
